#include "UnitTable.h"

#include <cassert>
#include <cstring>

void CUnitTable::AddUnit(const char* name, const char* abbreviation, double factor, UnitRole role)
{
    // Every conversion divides by a factor.
    assert(factor > 0);
    m_units.push_back(CUnitInfo{name, abbreviation, factor});
    if (role == kBaseUnit)
        m_baseFactor = factor;
}

const CUnitInfo* CUnitTable::FindUnit(const char* abbreviation) const
{
    for (const CUnitInfo& unit : m_units)
        if (std::strcmp(unit.m_abbreviation, abbreviation) == 0)
            return &unit;
    return nullptr;
}

void AddByteUnits(CUnitTable& table)
{
    table.AddUnit("byte", "B", 1.0, kBaseUnit);
    table.AddUnit("kilobyte", "kB", 1024.0, kOtherUnit);
    table.AddUnit("megabyte", "MB", 1048576.0, kOtherUnit);
    table.AddUnit("gigabyte", "GB", 1073741824.0, kOtherUnit);
}
