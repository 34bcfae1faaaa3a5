// The joiner's output: the rebuilt file on its way to its stored name. It is
// created in the current folder under a partial name, never over anything
// that stands there, and takes its stored name only once it has passed
// every check, flushed to the disk first.
#pragma once

#include "StreamFile.h"
#include "Str.h"

#include <cstdint>

// What the joiner shows; the Windows progress dialog and the Linux terminal
// joiner each implement it.
class IJoinerDisplay {
public:
    virtual ~IJoinerDisplay() = default;
    // The chunk being copied: "File chunk #%u" with index + 1, and its name.
    virtual void SetStatus(const char* name, unsigned index) = 0;
    // Bytes of the file written so far, of `total`.
    virtual void UpdateProgress(unsigned written, unsigned total) = 0;
    virtual void ShowError(const char* text) = 0;
    virtual void ShowInfo(const char* text) = 0;
    // A file named `name` is already where the rebuilt file goes: true to
    // replace it once the rebuilt file has passed every check, false to end
    // the run before anything is written (the front end says why).
    virtual bool MayReplace(const char* name) = 0;
};

// What a failed run does when an earlier run left the very same bytes under
// another partial name of the same stored name: keep both (the Linux
// joiner, which names the file it kept on every run), or keep the earlier
// one only (the stub, run again and again by a double-click).
enum RepeatedPartial { kKeepEveryPartial, kKeepOnePartial };

class COutputFile {
public:
    // `name`: the stored name; `firstChunk`: the set's first chunk, which
    // the output must never be.
    COutputFile(IJoinerDisplay& display, const char* name, const char* firstChunk,
                RepeatedPartial repeated);
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    ~COutputFile();

    // Before a byte is copied: what stands at the stored name, then the
    // partial file. False, the reason said, when the run cannot go on.
    bool Create();
    // The partial file, open for writing, while Create succeeded and Finish
    // has not closed it.
    CStreamFile& Stream() { return *m_stream; }
    // True, said, when `path` (a chunk of the set) is the output or the
    // partial file itself: the rebuilt file must never land on its own set.
    bool IsChunk(const char* path);
    // After the last copy: the file flushed to the disk and closed; its size
    // as its name finds it (-1 when unknown). False, said, when the disk
    // does not take it.
    bool Finish(int64_t& size);
    // The checked file takes its stored name; false, said, when it cannot.
    bool PutInPlace();
    // After a failed run: the file closed, and with kKeepOnePartial no
    // second copy of an earlier run's same bytes.
    void EndFailedRun();
    // The file that holds the bytes written so far while it is not yet in
    // place: after a failed run, what it left; empty when it left nothing.
    const char* GetPartialName() const { return m_partialName; }

private:
    const char* PartialBase() const;
    CStr GetPartialName(unsigned n) const;
    bool CreatePartial();
    void CannotCreate(const char* name);
    void Error(const char* format, const char* name);
    bool IsInTheWay();

    IJoinerDisplay& m_display;
    CStr m_name;
    CStr m_firstChunk;
    RepeatedPartial m_repeated;
    CStr m_partialName;
    bool m_mayReplace; // the front end agreed to replace what stands at the name
    CStreamFile* m_stream;
};
