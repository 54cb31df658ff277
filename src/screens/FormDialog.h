#pragma once

#include "entry/EntryFrame.h"

#include <QDialog>

#include <memory>

class QPushButton;

namespace vardo {

class Dataset;
class DatasetRules;
class EntryForm;
class Interaction;
class Session;

// A form definition in a dialog of its own, as a frame's action asks for it
// (FrameDialog): the form's fields over a dataset of their own, with the
// form's rules, on a new row or on the row the frame's current row names.
// The accept button stores the row (a refusal keeps the dialog open and the
// keyboard in the field to put right) and closes; Cancel, Esc and closing
// drop a new row and, for a stored one, ask where the form says so.
// Nothing here checks anything: the rules do.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    // `frame` and `frameRows`: the frame whose action opens the dialog, and
    // its rows. Throws DbError when the rows cannot be read.
    FormDialog(Session& session, Interaction& ui, const FrameDialog& dialog,
               const EntryFrameDef& frame, const Dataset& frameRows, const BookkeepingKey& key,
               bool editable, QWidget* parent = nullptr);
    ~FormDialog() override;

    EntryForm* form() const { return m_form; }
    Dataset& dataset() { return *m_ds; }
    // The accept button's work: stores the row and closes; false when refused.
    bool store();

public slots:
    void reject() override;

private:
    Interaction& m_ui;
    std::unique_ptr<Dataset> m_ds;
    std::unique_ptr<DatasetRules> m_rules;
    EntryForm* m_form = nullptr;
    bool m_editable = true;
};

}  // namespace vardo
