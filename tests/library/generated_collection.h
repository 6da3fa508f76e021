#pragma once
// A made-up record collection for tests and benchmarks: realistic text lengths,
// repeated artists in several letter cases, tempos with and without decimals and
// some without any, titles with the words the title filters look for, accented
// letters, and a share of tracks linked to a release document of a given size.

#include <SQLiteCpp/Database.h>

struct GeneratedCollection {
    int tracks = 1000;
    unsigned seed = 1;
    double release_share = 0.1;  // tracks with a release row
    int release_bytes = 15000;   // size of each release document
};

// Inserts the tracks (and release rows) into `db`, whose schema is already in place,
// in one transaction.
void generate_collection(SQLite::Database& db, const GeneratedCollection& spec);
