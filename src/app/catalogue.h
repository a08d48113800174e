#pragma once
// The bilingual message catalogue: every text the program shows in the
// status line, in message boxes and on relabelled controls, by id.
#include <cstddef>
#include <span>

namespace velox {

// Slot 0 German, slot 1 English; slots 2 to 4 are kept for further
// languages and hold "?" followed by the id.
inline constexpr int kLanguageGerman = 0;
inline constexpr int kLanguageEnglish = 1;
inline constexpr int kCatalogueSlots = 5;

// The answer for an id that has no row.
inline constexpr const char* kNoTextDefined = "Kein Fehlertext definiert";

struct CatalogueRow {
    int id;
    const char* german;
    const char* english;
};

// Every row, ordered by id.
std::span<const CatalogueRow> CatalogueRows();

}  // namespace velox
