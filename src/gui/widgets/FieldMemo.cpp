/*
 * Multi-line edit bound to a field through FieldLink; the user's text is written with each LF
 * turned into CR LF.
 */
#include "gui/widgets/FieldMemo.h"

#include "gui/widgets/FieldText.h"

FieldMemo::FieldMemo(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QPlainTextEdit(parent), m_link(dataSet, fieldName, this, [this] {
          const QString text = memoEditorText(m_link.hasRow() ? fieldDisplayText(m_link.field()) : QString());
          // Equal text is left alone, so setPlainText does not reset the cursor and undo history.
          if (text == toPlainText())
              return;
          m_showing = true;
          setPlainText(text);
          m_showing = false;
      }) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            m_link.write(toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    });
    m_link.refresh();
}
