#pragma once

#include "declaration/AlteraTipoEscrituracao.h"

#include <QDialog>

#include <vector>

class QGroupBox;
class QRadioButton;

namespace vardo {

class Database;
class Interaction;

// "Altera Tipo de Escrituração": the types one bookkeeping may become, those
// the register does not enable shown but greyed out; the checks, warnings
// and conversion are the core's (AlteraTipoEscrituracao).
class TfmAlteraTpEscrit : public QDialog {
    Q_OBJECT
public:
    TfmAlteraTpEscrit(Database& db, Interaction& ui, const OrigemAlteracao& origem,
                      const std::vector<DestinoAlteracao>& destinos, QWidget* parent = nullptr);

    // The type the bookkeeping became, once accepted.
    int destino() const { return m_destino; }

private:
    void confirm();

    Database& m_db;
    Interaction& m_ui;
    OrigemAlteracao m_origem;
    QGroupBox* rgTipoEsc;
    std::vector<QRadioButton*> m_types;
    int m_destino = 0;
};

// Runs the dialog over a bookkeeping; the type it became, or 0 when it was
// not changed. With no type left to offer the user is told so and the dialog
// does not open.
int RunAlteraTpEscrit(Database& db, Interaction& ui, const OrigemAlteracao& origem,
                      QWidget* parent);

}  // namespace vardo
