/*
 * Maps section numbers 1..8 to a caption and a diary field name through one fixed table. Both
 * lookups give an empty string for any number outside that range, zero included.
 */
#include "core/Sections.h"

namespace {

struct Section {
    const char16_t* caption;
    const char16_t* field;
};

// Section numbers 1..8, in the order the tabs, lists and reports use them.
constexpr Section Sections[SectionCount] = {
    {u"本日记事", u"hd_fair"},   {u"工作计划", u"hd_plan"},      {u"监理通知", u"hd_notify"},
    {u"来往文件", u"hd_file"},   {u"会议记录", u"hd_meeting"},   {u"变更签证", u"hd_change"},
    {u"材料设备", u"hd_device"}, {u"施工机具", u"hd_equipment"},
};

} // namespace

QString sectionCaption(int section) {
    if (section < 1 || section > SectionCount)
        return QString();
    // Section 1 reads entry 0, so section 8 reads the last of the eight.
    return QString::fromUtf16(Sections[section - 1].caption);
}

QString sectionField(int section) {
    if (section < 1 || section > SectionCount)
        return QString();
    return QString::fromUtf16(Sections[section - 1].field);
}
