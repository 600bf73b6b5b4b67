/*
 * Undo and redo for cue and header edits. A step keeps its own copies of the records it needs, and
 * ShowStep turns undo into Apply(false) and redo into Apply(true). Apply changes the table or the
 * header inside a CueEngine::ShowEdit scope, then calls target_.shown once that scope has closed.
 * Cue steps find their cue by row number alone, so they must run in strict history order.
 */
#include "app/show_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "output/cue_engine.h"
#include "show/cue_table.h"

namespace kalvero {

QString CueStepText(const char* command, std::uint32_t number) {
    // The number is shown as signed: 4294967295 reads as -1.
    return QStringLiteral("%1 %2").arg(QLatin1String(command)).arg(static_cast<std::int32_t>(number));
}

ShowStep::ShowStep(ShowHistoryTarget& target, const QString& text) : target_(target) {
    setText(text);
}

void ShowStep::undo() {
    Apply(false);
}

void ShowStep::redo() {
    // QUndoStack calls redo() as a step is pushed. While made_ is set, that call only clears the
    // flag, so an edit already carried out is not applied twice.
    if (made_) {
        made_ = false;
        return;
    }
    Apply(true);
}

NewCueStep::NewCueStep(ShowHistoryTarget& target, int row, const CueRecord& cue,
                       std::vector<CueRecord> orderBefore)
    : ShowStep(target, CueStepText("New Cue", cue.number)),
      row_(row),
      cue_(cue),
      orderBefore_(std::move(orderBefore)) {}

std::vector<CueRecord> NewCueStep::OrderToKeep(const CueTable& table) {
    const CueRecord* begin = table.records();
    if (begin == nullptr) return {};
    const CueRecord* end = begin + table.count();
    const auto before = [](const CueRecord& a, const CueRecord& b) { return CompareCues(a, b) < 0; };
    // Equal neighbours count as sorted. An empty result tells Apply that removing one row undoes
    // the insert; otherwise the whole old order is kept, because sorting moves other cues too.
    if (std::is_sorted(begin, end, before)) return {};
    return std::vector<CueRecord>(begin, end);
}

void NewCueStep::Apply(bool forward) {
    CueTable& table = target_.table;
    {
        CueEngine::ShowEdit edit(target_.engine);
        if (forward) {
            // A table out of order is sorted again, as the first insert sorted it.
            const bool in = orderBefore_.empty() ? table.InsertAt(row_, cue_) : table.Insert(cue_) >= 0;
            if (in) {
                edit.Inserted(row_);
                edit.Select(row_);
            }
        } else if (!orderBefore_.empty()) {
            const int count = static_cast<int>(orderBefore_.size());
            // The insert left one record more than the saved order, so the copy fits and one slot
            // is left over. With 3 cues before, slots 0 to 2 are restored, slot 3 is zeroed and
            // the count returns to 3.
            std::memcpy(table.records(), orderBefore_.data(), orderBefore_.size() * sizeof(CueRecord));
            std::memset(&table.records()[count], 0, sizeof(CueRecord));
            table.SetCountFromFile(count);
            edit.Removed(row_);
        } else if (table.Remove(row_)) {
            edit.Removed(row_);
        }
        edit.HoldDueCue();
    }
    target_.shown(true, row_);
}

DeleteCueStep::DeleteCueStep(ShowHistoryTarget& target, int row, const CueRecord& cue)
    : ShowStep(target, CueStepText("Delete Cue", cue.number)), row_(row), cue_(cue) {}

void DeleteCueStep::Apply(bool forward) {
    {
        CueEngine::ShowEdit edit(target_.engine);
        if (forward) {
            // The engine hears of a removal only when the table really lost the row.
            if (target_.table.Remove(row_)) edit.Removed(row_);
        } else if (target_.table.InsertAt(row_, cue_)) {
            // The cue comes back as the next cue, as it was when it was deleted.
            edit.Inserted(row_);
            edit.Select(row_);
        }
        edit.HoldDueCue();
    }
    target_.shown(true, row_);
}

EditCueStep::EditCueStep(ShowHistoryTarget& target, int row, const CueRecord& before, const CueRecord& after)
    : ShowStep(target, CueStepText("Edit Cue", after.number)), row_(row), before_(before), after_(after) {}

void EditCueStep::Apply(bool forward) {
    {
        CueEngine::ShowEdit edit(target_.engine);
        target_.table.Replace(row_, forward ? after_ : before_);
        edit.HoldDueCue();
    }
    // A chain waiting for the cue counts its time as it is now.
    target_.engine.Poke();
    target_.shown(false, row_);
}

HeaderStep::HeaderStep(ShowHistoryTarget& target, const ShowHeader& before, const ShowHeader& after,
                       const QString& text)
    : ShowStep(target, text), before_(before), after_(after) {}

void HeaderStep::Apply(bool forward) {
    {
        CueEngine::ShowEdit edit(target_.engine);
        // The whole header is replaced, so a field changed since without a step of its own goes
        // back too.
        target_.header = forward ? after_ : before_;
    }
    target_.shown(false, -1);
}

}  // namespace kalvero
