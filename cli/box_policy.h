#pragma once
// How the command line answers the dialog's message boxes when nobody sits
// at a terminal: a prompt to switch or restart the instrument is confirmed,
// a question whether to go on despite a mismatch or a fault is answered
// "stop" unless the user asked to force, and an information box is only shown.
#include <span>
#include <string>

namespace velox::cli {

enum class BoxKind {
    Information,       // MB_OK: the user can only acknowledge it
    InstrumentPrompt,  // asks the user to switch, restart or prepare the instrument
    Question,          // go on or stop after a mismatch or a fault
};

struct BoxButton {
    const char* label;  // "OK", "Cancel", ...
    char key;           // what the user types at a terminal
    int id;             // IDOK, IDCANCEL, ...
    bool goesOn;        // the answer that lets the action continue
};

// Answer ids beyond the dialog seam's own (message box return values).
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;

BoxKind ClassifyBox(unsigned type);
// The buttons of a box type, the default (first) button first.
std::span<const BoxButton> ButtonsOf(unsigned type);
// The answer given without a terminal.
int PolicyAnswer(BoxKind kind, unsigned type, bool force);
// "OK", "Cancel", ... for an answer id.
const char* AnswerLabel(int id);
// True when the answer lets the action continue.
bool AnswerGoesOn(unsigned type, int id);

}  // namespace velox::cli
