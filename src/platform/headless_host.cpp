/*
 * Stands in for the dialog window without a screen. Controls live in a table keyed by id, seeded
 * from the dialog's control definitions, and the setters and getters change that state directly.
 * Posted closures and timers form a message loop: PumpOneMessage runs one posted message, or else
 * one due timer, calling into the attached dialog. RunUntil repeats this until a condition holds,
 * the dialog ends or a deadline passes. Between messages it either moves a virtual clock forward
 * or blocks on a condition variable that Post signals. Message boxes and file dialogs answer from
 * a policy or a stored answer, and the boxes are recorded.
 */
#include "platform/headless_host.h"

#include <algorithm>
#include <chrono>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"

namespace velox {

HeadlessHost::HeadlessHost(Clock& clock) : m_clock(clock)
{
    for (const ControlDef& def : DialogControls()) {
        Control& c = m_controls[def.id];
        c.text = std::string(def.text);
        c.enabled = !(def.flags & CF_DISABLED);
        c.visible = !(def.flags & CF_HIDDEN);
        c.sorted = def.flags & CF_SORTED;
        for (std::string_view item : def.items) c.items.emplace_back(item);
        // A sorted list sorts its resource entries too ("2048" before "256").
        if (c.sorted)
            std::stable_sort(c.items.begin(), c.items.end(),
                             [](const std::string& a, const std::string& b) { return ListTextLess(a, b); });
    }
    m_title = std::string(kWindowTitle);
}

HeadlessHost::Control& HeadlessHost::Get(int id) { return m_controls[id]; }

const std::vector<std::string>& HeadlessHost::TextHistory(int id) { return Get(id).history; }

void HeadlessHost::SetItemText(int id, const std::string& text)
{
    Control& c = Get(id);
    c.text = text;
    c.history.push_back(text);
    if (onTextChanged) onTextChanged(id, text);
}

// A drop list or drop combo returns its selected entry, or an empty text when nothing valid is
// selected. Other controls, and combos with neither entries nor a selection, return the stored
// text.
std::string HeadlessHost::GetItemText(int id)
{
    Control& c = Get(id);
    if (!c.items.empty() || c.selection >= 0) {
        const ControlDef* def = FindControl(id);
        if (def && (def->kind == ControlKind::DropList || def->kind == ControlKind::DropCombo))
            return c.selection >= 0 && size_t(c.selection) < c.items.size() ? c.items[size_t(c.selection)]
                                                                               : std::string();
    }
    return c.text;
}

void HeadlessHost::EnableItem(int id, bool enable) { Get(id).enabled = enable; }
bool HeadlessHost::IsItemEnabled(int id) { return Get(id).enabled; }
void HeadlessHost::ShowItem(int id, bool show) { Get(id).visible = show; }
bool HeadlessHost::IsItemVisible(int id) { return Get(id).visible; }

void HeadlessHost::SetCheck(int id, bool checked)
{
    // A radio button unchecks the other buttons of its group.
    const ControlDef* def = FindControl(id);
    // Walks back to the nearest definition flagged CF_GROUP, or to the first definition, then
    // clears radios forward until a non-radio or the next group start. Unchecking a radio touches
    // only that radio.
    if (def && def->kind == ControlKind::Radio && checked) {
        auto controls = DialogControls();
        auto it = std::find_if(controls.begin(), controls.end(), [&](const ControlDef& d) { return d.id == id; });
        auto first = it;
        while (first != controls.begin() && !(first->flags & CF_GROUP)) --first;
        for (auto r = first; r != controls.end() && r->kind == ControlKind::Radio; ++r) {
            if (r != first && (r->flags & CF_GROUP)) break;
            Get(r->id).checked = false;
        }
    }
    Get(id).checked = checked;
}

bool HeadlessHost::GetCheck(int id) { return Get(id).checked; }

void HeadlessHost::ComboReset(int id)
{
    Control& c = Get(id);
    c.items.clear();
    c.selection = -1;
}

int HeadlessHost::ComboAddString(int id, const std::string& text)
{
    Control& c = Get(id);
    auto pos = c.items.end();
    if (c.sorted)
        pos = std::upper_bound(c.items.begin(), c.items.end(), text,
                               [](const std::string& a, const std::string& b) { return ListTextLess(a, b); });
    const int index = int(pos - c.items.begin());
    c.items.insert(pos, text);
    // Keeps the selection on the same entry. With selection 2 and an insert at index 1, the
    // selection becomes 3.
    if (c.selection >= index) ++c.selection;
    return index;
}

int HeadlessHost::ComboDeleteString(int id, int index)
{
    Control& c = Get(id);
    // Returns -1 for an index out of range, otherwise the number of entries left. Deleting the
    // selected entry clears the selection.
    if (index < 0 || size_t(index) >= c.items.size()) return -1;
    c.items.erase(c.items.begin() + index);
    if (c.selection == index)
        c.selection = -1;
    else if (c.selection > index)
        --c.selection;
    return int(c.items.size());
}

int HeadlessHost::ComboGetCount(int id) { return int(Get(id).items.size()); }
int HeadlessHost::ComboGetCurSel(int id) { return Get(id).selection; }

void HeadlessHost::ComboSetCurSel(int id, int index)
{
    Control& c = Get(id);
    // An index out of range clears the selection rather than keeping the old one.
    c.selection = index >= 0 && size_t(index) < c.items.size() ? index : -1;
}

std::string HeadlessHost::ComboGetText(int id, int index)
{
    Control& c = Get(id);
    return index >= 0 && size_t(index) < c.items.size() ? c.items[size_t(index)] : std::string();
}

void HeadlessHost::SetProgressRange(int32_t low, int32_t high)
{
    m_progressLow = low;
    m_progressHigh = high;
    if (onProgress) onProgress(m_progressPos, low, high);
}

void HeadlessHost::SetProgressPos(int32_t pos)
{
    m_progressPos = pos;
    if (onProgress) onProgress(pos, m_progressLow, m_progressHigh);
}

int HeadlessHost::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    MessageBoxRecord record{text, caption, type, 0};
    // Without a policy, yes/no boxes answer IDYES and all others IDOK. The box is recorded before
    // the callback sees it.
    if (m_policy)
        record.answer = m_policy(text, caption, type);
    else
        record.answer = (type & kMessageBoxButtonMask) == MB_YESNO ? IDYES : IDOK;
    m_boxes.push_back(record);
    if (onMessageBox) onMessageBox(record);
    return record.answer;
}

std::optional<std::string> HeadlessHost::FileOpenDialog(const std::string&, const std::string&,
                                                        const std::string&)
{
    return m_fileAnswer;
}

void HeadlessHost::ShowAbout(const std::string& preloadVersion, const std::string& bootVersion)
{
    m_aboutShown = true;
    m_aboutText = "Preloader: " + preloadVersion + "\nBootloader: " + bootVersion;
}

void HeadlessHost::ShowHelp(uint32_t context)
{
    m_helpShown = true;
    m_helpContext = context;
}

void HeadlessHost::SetTimer(int id, uint32_t periodMs)
{
    Timer& t = m_timers[id];
    t.periodMs = periodMs;
    // Setting an id that already runs restarts it from now with the new period.
    t.dueUs = m_clock.NowUs() + uint64_t(periodMs) * 1000;
}

void HeadlessHost::KillTimer(int id) { m_timers.erase(id); }

bool HeadlessHost::IsTimerRunning(int id) { return m_timers.count(id) != 0; }

std::optional<int> HeadlessHost::DueTimer()
{
    const uint64_t now = m_clock.NowUs();
    std::optional<int> due;
    uint64_t earliest = UINT64_MAX;
    for (const auto& [id, t] : m_timers)
        if (t.dueUs <= now && t.dueUs < earliest && !m_timersInHandler.count(id)) {
            earliest = t.dueUs;
            due = id;
        }
    return due;
}

bool HeadlessHost::PumpOneMessage()
{
    std::function<void()> message;
    {
        // The message is moved out under the lock and run after the lock is released, so it may
        // Post again without deadlock.
        std::lock_guard lock(m_postMutex);
        if (!m_posted.empty()) {
            message = std::move(m_posted.front());
            m_posted.pop_front();
        }
    }
    if (message) {
        message();
        return true;
    }
    // As with window timers, a due timer fires once however late it is; as in
    // the window, a step that pumps messages is not entered again by its own timer.
    if (auto id = DueTimer()) {
        Timer& t = m_timers[*id];
        // The timer is rescheduled before its handler runs, so a KillTimer or SetTimer for this id
        // inside the handler stands.
        t.dueUs = m_clock.NowUs() + uint64_t(t.periodMs) * 1000;
        m_timersInHandler.insert(*id);
        if (m_dialog) m_dialog->OnTimer(*id);
        m_timersInHandler.erase(*id);
        return true;
    }
    return false;
}

void HeadlessHost::Post(std::function<void()> message)
{
    {
        std::lock_guard lock(m_postMutex);
        m_posted.push_back(std::move(message));
    }
    m_postSignal.notify_all();
}

void HeadlessHost::WaitForWork(uint64_t untilUs)
{
    const uint64_t now = m_clock.NowUs();
    if (untilUs <= now) return;
    // On the virtual clock, time jumps straight to untilUs and the call returns without blocking.
    // On the real clock, it blocks until that time or until a message is posted.
    if (m_clock.IsVirtual()) {
        m_clock.SleepUntilUs(untilUs);
        return;
    }
    std::unique_lock lock(m_postMutex);
    m_postSignal.wait_for(lock, std::chrono::microseconds(untilUs - now),
                          [this] { return !m_posted.empty(); });
}

bool HeadlessHost::RunUntil(const std::function<bool()>& done, uint64_t maxMs)
{
    // The deadline is clock time: on a virtual clock, maxMs is used up by simulated waits, not by
    // wall time.
    const uint64_t deadline = m_clock.NowUs() + maxMs * 1000;
    while (!done() && !m_ended) {
        // The limit is checked after every message too: a step that outlasts
        // its timer period leaves the loop no idle pass to notice the time.
        const bool dispatched = PumpOneMessage();
        if (m_clock.NowUs() >= deadline) break;
        if (dispatched) continue;
        // The wait lasts until the earliest timer or the deadline, whichever comes first.
        uint64_t next = deadline;
        for (const auto& [id, t] : m_timers) next = std::min(next, t.dueUs);
        if (m_clock.IsVirtual() && m_timers.empty()) break;  // nothing can happen any more
        WaitForWork(next);
    }
    // A false result means the deadline passed, the dialog ended, or a virtual clock had nothing
    // left to run.
    return done();
}

bool HeadlessHost::RunUntilIdle(uint64_t maxMs)
{
    return RunUntil(
        [this] {
            // Idle means no timer with an id from TIMER_CLOCK through TIMER_REPLY runs and no
            // message is queued; timers outside that range do not hold it.
            for (int id = TIMER_CLOCK; id <= TIMER_REPLY; ++id)
                if (m_timers.count(id)) return false;
            std::lock_guard lock(m_postMutex);
            return m_posted.empty();
        },
        maxMs);
}

void HeadlessHost::EndDialog(int result)
{
    // Setting m_ended stops RunUntil at its next check, and the cleared timers cannot fire again.
    m_ended = true;
    m_endResult = result;
    m_timers.clear();
}

bool HeadlessHost::TakesInput(int id)
{
    const Control& c = Get(id);
    return c.enabled && c.visible;
}

bool HeadlessHost::Click(int id)
{
    // A disabled or hidden control ignores the click and returns false, without calling the
    // dialog.
    if (!TakesInput(id)) return false;
    // Buttons with automatic state change it before their handler runs.
    if (const ControlDef* def = FindControl(id)) {
        if (def->kind == ControlKind::Radio) SetCheck(id, true);
        // A check box flips its own state; a radio is only ever set, which clears the rest of its
        // group.
        if (def->kind == ControlKind::Check) SetCheck(id, !GetCheck(id));
    }
    if (m_dialog) m_dialog->OnCommand(id);
    return true;
}

bool HeadlessHost::SelectComboEntry(int id, int index)
{
    // As with Click, a control that takes no input leaves its selection and the dialog untouched.
    if (!TakesInput(id)) return false;
    ComboSetCurSel(id, index);
    if (m_dialog) m_dialog->OnComboSelchange(id);
    return true;
}

}  // namespace velox
