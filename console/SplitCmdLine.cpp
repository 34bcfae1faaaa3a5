#include "SplitCmdLine.h"

#include "ParseSize.h"
#include "RecoveryFormat.h"

namespace {

const unsigned kPositionalRequired = CCmdLineArg::flagPositional | CCmdLineArg::flagRequired;

const char* const kExamples[] = {
    "Dravik BigFile.zip 360k (for 360k floppy disks)",
    "Dravik BigFile.zip 720k (for 720k floppy disks)",
    "Dravik BigFile.zip 1.2M (for 1.2M floppy disks)",
    "Dravik BigFile.zip 1.44M (for 1.44M floppy disks)",
    "Dravik BigFile.zip 95M (for 100M zip disks)",
    "Dravik BigFile.zip 10M",
    "Dravik BigFile.zip 720000 -oChunky",
};

} // namespace

bool CCmdLineArgSize::Validate(const char* text) const
{
    return IsSize(text);
}

CSplitCmdLine::CSplitCmdLine(bool slashIsPrefix)
    : m_input("input", "input filename", "", kPositionalRequired),
      m_size("size", "file output size; ends with (b)ytes, (k)ilobytes, (m)egabytes", "",
             kPositionalRequired),
      m_output("o", "output filename", "", CCmdLineArg::flagNone),
      m_overwrite("y", "overwrite output", CCmdLineArgToggle::kOffByDefault,
                  CCmdLineArgToggle::kSignsHidden, CCmdLineArg::flagNone),
      m_recovery("r", "recovery files", "", CCmdLineArg::flagUnlisted),
      m_help("?", "help", CCmdLineArgToggle::kOffByDefault, CCmdLineArgToggle::kSignsHidden,
             CCmdLineArg::flagNone)
{
    AddArgument(&m_input);
    AddArgument(&m_size);
    AddArgument(&m_output);
    AddArgument(&m_overwrite);
    AddArgument(&m_recovery);
    AddArgument(&m_help);
    for (const char* example : kExamples)
        AddExample(example);
    SetPrefixes(slashIsPrefix ? "-/" : "-");
    // "-" as the input is standard input.
    SetLoneDashIsWord(true);
}

unsigned CSplitCmdLine::GetRecoveryCount() const
{
    if (!m_recovery.IsSet())
        return 0;
    const char* text = m_recovery.GetValue();
    unsigned count = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || count > kMaxRecoveryFiles)
            return kBadRecoveryCount;
        count = count * 10 + static_cast<unsigned>(*p - '0');
    }
    return *text && count >= 1 && count <= kMaxRecoveryFiles ? count : kBadRecoveryCount;
}
