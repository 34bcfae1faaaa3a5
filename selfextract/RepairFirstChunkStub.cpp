// The Windows stub's side of chunk 0: none. The stub runs from its own
// chunk 0, so it is there, and the joiner has checked it before any later
// chunk; when its data is damaged, dravikx --repair writes it again. Later
// chunks the stub rebuilds as dravikx does.
#include "Repair.h"

// The joiner gives chunk 0 (SetFirstChunk) once it has checked it.
bool CSetRepair::CheckFirstChunk()
{
    return false;
}

bool CSetRepair::ScanWithoutFirstChunk()
{
    return false;
}

unsigned CSetRepair::GetGroupLostBeforeLayout()
{
    return 0;
}

bool CSetRepair::RecoverFirstShardHead()
{
    return false;
}

bool CSetRepair::WriteFirstChunk(const char*, const char*, bool)
{
    return false;
}

// The stub knows its set from its own chunk 0.
CStr GetSetBase(const char*)
{
    return CStr();
}
