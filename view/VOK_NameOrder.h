#pragma once

#include "model/VOK_File.h"

#include <cstdint>
#include <vector>

// The order of a list's records by name, that of VOK_File::compareName with equal names in list
// order: order[place] is the index in the list of the record at that place. Main thread; the
// work runs on the shared WorkerPool, whose helpers only read the records' names.
namespace VOK_NameOrder {

// Every record of records, sorted.
std::vector<std::uint32_t> sorted(const VOK_FileList& records);

// The same order when the records at the indices in kept are in name order already (as a sort
// of records would place them among each other): the others are sorted and merged in. Every
// index of kept is below records.size() and appears once.
std::vector<std::uint32_t> merged(const VOK_FileList& records,
                                  const std::vector<std::uint32_t>& kept);

} // namespace VOK_NameOrder
