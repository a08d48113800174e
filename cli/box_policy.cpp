/*
 * Maps a message box type to its buttons and picks answers from them. ButtonsOf masks the type and
 * looks it up in a fixed table, falling back to a single OK. ClassifyBox turns the
 * instrument-action flag and the number of buttons into a kind. PolicyAnswer returns the first
 * button whose goesOn matches that kind. AnswerLabel and AnswerGoesOn read the same table back
 * when the answer is printed and the run is judged.
 */
#include "box_policy.h"

#include "dialog/dialog_host.h"

namespace velox::cli {

namespace {

constexpr unsigned kButtonsOk = 0;
constexpr unsigned kButtonsOkCancel = 1;
constexpr unsigned kButtonsAbortRetryIgnore = 2;
constexpr unsigned kButtonsYesNoCancel = 3;
constexpr unsigned kButtonsYesNo = 4;
constexpr unsigned kButtonsRetryCancel = 5;

constexpr BoxButton kOk[] = {{"OK", 'o', IDOK, true}};
constexpr BoxButton kOkCancel[] = {{"OK", 'o', IDOK, true}, {"Cancel", 'c', IDCANCEL, false}};
constexpr BoxButton kAbortRetryIgnore[] = {
    {"Abort", 'a', kIdAbort, false}, {"Retry", 'r', kIdRetry, true}, {"Ignore", 'i', kIdIgnore, true}};
constexpr BoxButton kYesNoCancel[] = {
    {"Yes", 'y', IDYES, true}, {"No", 'n', IDNO, false}, {"Cancel", 'c', IDCANCEL, false}};
constexpr BoxButton kYesNo[] = {{"Yes", 'y', IDYES, true}, {"No", 'n', IDNO, false}};
constexpr BoxButton kRetryCancel[] = {{"Retry", 'r', kIdRetry, true}, {"Cancel", 'c', IDCANCEL, false}};

struct ButtonSet {
    unsigned type;
    std::span<const BoxButton> buttons;
};
constexpr ButtonSet kButtonSets[] = {
    {kButtonsOk, kOk},
    {kButtonsOkCancel, kOkCancel},
    {kButtonsAbortRetryIgnore, kAbortRetryIgnore},
    {kButtonsYesNoCancel, kYesNoCancel},
    {kButtonsYesNo, kYesNo},
    {kButtonsRetryCancel, kRetryCancel},
};

}  // namespace

std::span<const BoxButton> ButtonsOf(unsigned type)
{
    // Only the button bits count; a masked value outside 0..5 matches no set and gets the single
    // OK button.
    const unsigned buttons = type & kMessageBoxButtonMask;
    for (const ButtonSet& set : kButtonSets)
        if (set.type == buttons) return set.buttons;
    return kOk;
}

BoxKind ClassifyBox(unsigned type)
{
    // The flag is tested before the buttons, so an instrument prompt with OK and Cancel is never
    // classed as a Question.
    if (type & MB_INSTRUMENT_ACTION) return BoxKind::InstrumentPrompt;
    return ButtonsOf(type).size() > 1 ? BoxKind::Question : BoxKind::Information;
}

int PolicyAnswer(BoxKind kind, unsigned type, bool force)
{
    const std::span<const BoxButton> buttons = ButtonsOf(type);
    // Example: a YesNo Question without force looks for goesOn false and returns IDNO, and with
    // force it returns IDYES. An OK box always looks for goesOn true.
    const bool goOn = kind != BoxKind::Question || force;
    for (const BoxButton& b : buttons)
        if (b.goesOn == goOn) return b.id;
    // Reached when no button has the wanted goesOn, as with a single OK button and goOn false.
    return buttons.front().id;
}

const char* AnswerLabel(int id)
{
    for (const ButtonSet& set : kButtonSets)
        for (const BoxButton& b : set.buttons)
            if (b.id == id) return b.label;
    // Labels are the same for one id in every set, so the first match is the answer's label.
    return "?";
}

bool AnswerGoesOn(unsigned type, int id)
{
    for (const BoxButton& b : ButtonsOf(type))
        if (b.id == id) return b.goesOn;
    // An id that is not among this type's buttons never counts as going on.
    return false;
}

}  // namespace velox::cli
