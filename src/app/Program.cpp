/*
 * Builds the diary, registry, reports and main window over one data folder.
 */
#include "app/Program.h"

Program::Program(const DataFolder& folder)
    : m_diary(folder), m_registry(folder), m_reports(m_diary, m_session),
      m_mainWindow(m_session, m_diary, m_registry, m_reports) {}
