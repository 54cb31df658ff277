#pragma once

#include "declaration/NovaDeclaracao.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;

namespace vardo {

class Database;
class Interaction;

// "Nova Declaração": competence, type, rectifying and without movement; the
// checks and the creation are the core's (IncluiNovaDeclaracao).
class TfmDclNova : public QDialog {
    Q_OBJECT
public:
    TfmDclNova(Database& db, Interaction& ui, int inscMun, QWidget* parent = nullptr);
    // What "&Incluir" created, once accepted.
    const NovaDeclaracao& created() const { return m_created; }

private:
    void competenceChanged();
    void rectifyingToggled(bool on);
    void include();

    Database& m_db;
    Interaction& m_ui;
    int m_inscMun;
    QComboBox* cbMes;
    QComboBox* cbAno;
    QGroupBox* rgTipoEsc;
    std::vector<QRadioButton*> m_types;
    QCheckBox* chkRetificadora;
    QCheckBox* chkSemMovimento;
    NovaDeclaracao m_created;
};

// Runs the dialog for a declarant; nothing when no declaration was created.
// A declarant with no enabled type is told so and the dialog does not open.
std::optional<NovaDeclaracao> RunDclNova(Database& db, Interaction& ui, int inscMun,
                                         QWidget* parent);

}  // namespace vardo
