// The command line of dravik: input, size, -o output name, -y overwrite,
// -r recovery files, -? help, and the example lines of its usage text.
#pragma once

#include "CmdLineArg.h"
#include "CmdLineParser.h"

constexpr unsigned kBadRecoveryCount = ~0u;

// The size word: one that is no size (ParseSize.h) is an invalid argument,
// as "+100k" or "10x", rather than a size nobody meant.
class CCmdLineArgSize : public CCmdLineArgString {
public:
    using CCmdLineArgString::CCmdLineArgString;
    bool Validate(const char* text) const override;
};

class CSplitCmdLine : public CCmdLineParser {
public:
    // `slashIsPrefix`: whether "/" starts a named word. Where paths have no
    // drive letters, "/" starts every absolute path and so cannot.
    explicit CSplitCmdLine(bool slashIsPrefix);

    const char* GetInput() const { return m_input.GetValue(); }
    const char* GetSize() const { return m_size.GetValue(); }
    const char* GetOutput() const { return m_output.GetValue(); }
    bool GetOverwrite() const { return m_overwrite.GetValue(); }
    // Recovery files per group: 0 without -r, kBadRecoveryCount for a value
    // that is no number from 1 to kMaxRecoveryFiles.
    unsigned GetRecoveryCount() const;
    bool GetHelp() const { return m_help.GetValue(); }

private:
    CCmdLineArgString m_input;
    CCmdLineArgSize m_size;
    CCmdLineArgString m_output;
    CCmdLineArgToggle m_overwrite;
    CCmdLineArgString m_recovery;
    CCmdLineArgToggle m_help;
};
