// The edits of the show as steps of Qt's undo stack. A step changes the cue table or the
// header inside the cue engine's ShowEdit, both ways, so a running chain follows an undo
// as it follows the same edit by hand, and no undo or redo ever fires a cue.
#pragma once

#include <QString>
#include <QUndoCommand>
#include <cstdint>
#include <functional>
#include <vector>

#include "show/show_records.h"

namespace kalvero {

class CueEngine;
class CueTable;

// What the steps change, and how the window hears of it: rowsMoved after a cue went in
// or out (the list is rebuilt), otherwise the one row that changed (-1: the header).
struct ShowHistoryTarget {
    CueEngine& engine;
    CueTable& table;
    ShowHeader& header;
    std::function<void(bool rowsMoved, int row)> shown;
};

// "Delete Cue 40": a command's name and the number of its cue, as the list shows it.
QString CueStepText(const char* command, std::uint32_t number);

// A step is pushed once the window or a dialog has made its change: the first redo,
// which the push runs, leaves the show as it is.
class ShowStep : public QUndoCommand {
public:
    ShowStep(ShowHistoryTarget& target, const QString& text);
    void undo() final;
    void redo() final;

protected:
    virtual void Apply(bool forward) = 0;
    ShowHistoryTarget& target_;

private:
    bool made_ = true;
};

// New Cue: cue went in at row, with what its editor stored.
class NewCueStep final : public ShowStep {
public:
    // orderBefore: OrderToKeep of the table before the insert.
    NewCueStep(ShowHistoryTarget& target, int row, const CueRecord& cue, std::vector<CueRecord> orderBefore);
    // The records of a table out of number order, which an insert sorts, so that undo can
    // put that order back; empty for a table in order.
    static std::vector<CueRecord> OrderToKeep(const CueTable& table);

private:
    void Apply(bool forward) override;
    int row_;
    CueRecord cue_;
    std::vector<CueRecord> orderBefore_;
};

// Delete Cue: cue came out of row.
class DeleteCueStep final : public ShowStep {
public:
    DeleteCueStep(ShowHistoryTarget& target, int row, const CueRecord& cue);

private:
    void Apply(bool forward) override;
    int row_;
    CueRecord cue_;
};

// Edit Cue's OK: the cue at row was before and is after.
class EditCueStep final : public ShowStep {
public:
    EditCueStep(ShowHistoryTarget& target, int row, const CueRecord& before, const CueRecord& after);

private:
    void Apply(bool forward) override;
    int row_;
    CueRecord before_;
    CueRecord after_;
};

// A setup's change of the header (the port table, names, extension fields). Only the
// header's data goes back: devices and sockets stay as they are until the next setup.
class HeaderStep final : public ShowStep {
public:
    HeaderStep(ShowHistoryTarget& target, const ShowHeader& before, const ShowHeader& after,
               const QString& text);

private:
    void Apply(bool forward) override;
    ShowHeader before_;
    ShowHeader after_;
};

}  // namespace kalvero
