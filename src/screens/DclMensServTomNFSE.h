#pragma once

#include "PaginaMensal.h"
#include "declaration/ValoresNFSE.h"
#include "model/Declaration.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vardo {

class Interaction;
class Session;

// "Valores de NFSE": the month's NFS-e totals of a type-20 bookkeeping, the
// deductions of health plans or beauty salons, the SIAFI payment and the
// voucher value. What it shows, recomputes and stores comes from the core
// (EntraValoresNFSE, RecalculaNFSE, BuscarValores, GravarValores).
class TfrDclMensServTomNFSE : public QWidget, public PendingEdit {
    Q_OBJECT
public:
    // `editable`: the declaration may be changed.
    TfrDclMensServTomNFSE(Session& session, Interaction& ui, const DeclarationKey& key,
                          bool editable, QWidget* parent = nullptr);

    // Fills the tab from the stored row (entering the tab); without a row of
    // a past month the values are fetched first.
    void enter();
    // The buttons' operations.
    void buscarValores();
    // True when the values were stored.
    bool gravarValores();
    // Values typed and not stored: asks whether to store them (No puts the
    // stored ones back); false when storing was refused.
    bool commitPending() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* shownAmount(const char* name);
    QLineEdit* typedAmount(const char* name);
    void fill(const TelaNFSE& tela);
    TelaNFSE typed() const;
    void chooseDeduction(DeducaoNFSE kind);
    void showDeductionBoxes();
    void recompute();
    void focus(CampoNFSE campo);
    void setRunning(bool running);

    Session& m_session;
    Interaction& m_ui;
    DeclarationKey m_key;
    bool m_editable;
    bool m_entered = false;
    bool m_filling = false;
    bool m_running = false;
    TelaNFSE m_tela;
    TelaNFSE m_gravada;  // as the tab was entered: what is stored

    QLineEdit *edValServPrest, *edValTributMun, *edDeducoes, *edDescIncond, *edIssRetido,
        *edProprioTotal, *edIssRespPropria, *edIssRetidoTerc, *edIssRecolher;
    QRadioButton *rbSemDeducoes, *rbPlanoSaude, *rbSalaoBeleza;
    QLabel *laReferencia, *laRepasseMedico, *laRepasseHosp, *laMateriais, *laAutonomos;
    QLineEdit *edRepasseMedico, *edRepasseHosp, *edMateriais, *edAutonomos;
    QCheckBox* cbPagoSIAF;
    QLineEdit *edValorGuia, *edJustificativa;
    QPushButton *bbBuscarValores, *bbGravarValores;
};

}  // namespace vardo
