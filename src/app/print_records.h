#pragma once
// Gathers records for printing and export: the tracks of each record read afresh from
// the collection, with tempos and keys written as the library shows them.

#include "print/print_record.h"

#include <cstdint>
#include <vector>

class AppServices;

// The records of these tracks, each once, in the order their first track appears
// (the order of a selection). Ids of tracks that no longer exist are passed over.
std::vector<std::vector<std::int64_t>> records_of_tracks(AppServices& services,
                                                         const std::vector<std::int64_t>& track_ids);

// Each record (its tracks' ids) as a print record. Its tracks go in position order
// (natural order: A2 before A10), tracks without a position last in id order; a record
// whose tracks are all gone is left out. Throws what the store throws.
std::vector<print::PrintRecord> print_records(AppServices& services,
                                              const std::vector<std::vector<std::int64_t>>& records);

// A tempo as the library writes it: the shortest form with at most six significant
// digits ("128", "124.5").
QString print_tempo_text(double bpm);
