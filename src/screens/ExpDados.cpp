/*
 * Builds the export dialog: a grid of declarants read once from the database, two competence
 * combos filled from the declared competences, two document check boxes, a separator choice and a
 * destination folder. Each change to the grid selection, the check boxes or the folder rebuilds
 * the request through pedido() and lets ExportacaoPossivel decide whether Exportar is enabled.
 * exportar() checks the competence range first, then disables the form and runs ExportaDocumentos
 * under a progress bar, keeping the files it returns in m_written. The dialog is accepted only
 * when TellRefusal reports that the export ran through.
 */
#include "ExpDados.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Progresso.h"
#include "Rejection.h"
#include "Session.h"
#include "declaration/DeclarationList.h"
#include "rules/Competencia.h"
#include "rules/FieldHandlers.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vardo {

namespace {

// Creates a push button owned by `parent`, so Qt deletes it with the dialog, and gives it the
// object name passed in.
QPushButton* Button(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

TfmExpDados::TfmExpDados(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmExpDados"));
    setWindowTitle(QStringLiteral("VARDO - Exportação de Dados"));
    auto* layout = new QVBoxLayout(this);

    dbgdContrib = new QTableWidget(this);
    dbgdContrib->setObjectName(QStringLiteral("dbgdContrib"));
    dbgdContrib->setColumnCount(3);
    dbgdContrib->setHorizontalHeaderLabels({QStringLiteral("Inscr. Mun."),
                                            QStringLiteral("CNPJ / CPF"),
                                            QStringLiteral("Razão Social / Nome")});
    dbgdContrib->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgdContrib->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgdContrib->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dbgdContrib->verticalHeader()->hide();
    dbgdContrib->horizontalHeader()->setStretchLastSection(true);
    // Kept visible when the grid loses the focus to the other controls.
    dbgdContrib->setStyleSheet(
        QStringLiteral("QTableWidget::item:selected:!active { background: palette(highlight); "
                       "color: palette(highlighted-text); }"));
    // Column 0 shows the formatted registration but keeps the raw number in Qt::UserRole. pedido()
    // reads that number, so the display format never reaches the export.
    const std::vector<DeclarantRow> declarantes = LoadDeclarants(session.db());
    dbgdContrib->setRowCount(int(declarantes.size()));
    for (int r = 0; r < int(declarantes.size()); ++r) {
        const DeclarantRow& d = declarantes[r];
        auto* insc = new QTableWidgetItem(InscMunGetText(d.inscMun));
        insc->setData(Qt::UserRole, d.inscMun);
        dbgdContrib->setItem(r, 0, insc);
        dbgdContrib->setItem(r, 1, new QTableWidgetItem(CNPJCPFGetText(d.cnpjCpf)));
        dbgdContrib->setItem(r, 2, new QTableWidgetItem(d.nome));
    }
    // Sorting moves whole rows after they are filled. Because pedido() reads the UserRole data
    // from the item in column 0 of each selected row, the stored number stays with its row.
    dbgdContrib->sortItems(0);
    dbgdContrib->resizeColumnsToContents();
    layout->addWidget(dbgdContrib, 1);

    auto* competencia = new QGroupBox(QStringLiteral(" Competência "), this);
    auto* compRow = new QHBoxLayout(competencia);
    cbCompIni = new QComboBox(competencia);
    cbCompIni->setObjectName(QStringLiteral("cbCompIni"));
    cbCompFim = new QComboBox(competencia);
    cbCompFim->setObjectName(QStringLiteral("cbCompFim"));
    // Both combos get the same competences in the same order, and each item's data holds the
    // competence number that pedido() reads with currentData(). With no declared competence both
    // stay empty, and currentData().toInt() gives 0.
    for (int compet : CompetenciasDeclaradas(session.db()))
        for (QComboBox* cb : {cbCompIni, cbCompFim}) cb->addItem(CompetPorExtenso(compet), compet);
    // Both combos start on the last competence listed. With an empty list, count() - 1 is -1,
    // which leaves nothing selected.
    for (QComboBox* cb : {cbCompIni, cbCompFim}) cb->setCurrentIndex(cb->count() - 1);
    compRow->addWidget(cbCompIni);
    compRow->addWidget(new QLabel(QStringLiteral("a"), competencia));
    compRow->addWidget(cbCompFim);
    compRow->addStretch();
    layout->addWidget(competencia);

    cbDocEmitidos =
        new QCheckBox(QStringLiteral("Relação de documentos fiscais de serviços prestados"), this);
    cbDocEmitidos->setObjectName(QStringLiteral("cbDocEmitidos"));
    cbDocTomados =
        new QCheckBox(QStringLiteral("Relação de documentos fiscais de serviços tomados"), this);
    cbDocTomados->setObjectName(QStringLiteral("cbDocTomados"));
    layout->addWidget(cbDocEmitidos);
    layout->addWidget(cbDocTomados);

    auto* separador = new QGroupBox(QStringLiteral("Tipo de separador"), this);
    separador->setObjectName(QStringLiteral("rgTipoSeparador"));
    auto* sepRow = new QHBoxLayout(separador);
    rbTab = new QRadioButton(QStringLiteral("TAB"), separador);
    rbTab->setObjectName(QStringLiteral("rbTab"));
    rbMenor = new QRadioButton(QStringLiteral("<"), separador);
    rbMenor->setObjectName(QStringLiteral("rbMenor"));
    // TAB starts checked. pedido() maps rbMenor to '<' and every other state to a tab.
    rbTab->setChecked(true);
    sepRow->addWidget(rbTab);
    sepRow->addWidget(rbMenor);
    sepRow->addStretch();
    layout->addWidget(separador);

    auto* destino = new QGroupBox(QStringLiteral(" Pasta de destino da exportação "), this);
    auto* destRow = new QHBoxLayout(destino);
    deDestino = new QLineEdit(destino);
    deDestino->setObjectName(QStringLiteral("deDestino"));
    auto* browse = new QToolButton(destino);
    browse->setText(QStringLiteral("..."));
    destRow->addWidget(deDestino, 1);
    destRow->addWidget(browse);
    layout->addWidget(destino);

    // GrupoProgresso sets pbProgresso and laMensagem. exportar() hands them to BarraProgresso and
    // resets them afterwards.
    layout->addWidget(GrupoProgresso(this, &pbProgresso, &laMensagem));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbExportar = Button(this, QStringLiteral("bbExportar"), QStringLiteral("&Exportar"));
    bbCancelar = Button(this, QStringLiteral("bbCancelar"), QStringLiteral("&Cancelar"));
    bbExportar->setDefault(true);
    buttons->addWidget(bbExportar);
    buttons->addWidget(bbCancelar);
    layout->addLayout(buttons);

    // Every control connected here feeds pedido(), so ExportacaoPossivel sees each change. The
    // competence combos are read again by exportar() itself.
    connect(cbDocEmitidos, &QCheckBox::toggled, this, &TfmExpDados::updateButtons);
    connect(cbDocTomados, &QCheckBox::toggled, this, &TfmExpDados::updateButtons);
    connect(deDestino, &QLineEdit::textChanged, this, &TfmExpDados::updateButtons);
    connect(dbgdContrib, &QTableWidget::itemSelectionChanged, this, &TfmExpDados::updateButtons);
    connect(browse, &QToolButton::clicked, this, &TfmExpDados::chooseFolder);
    connect(bbExportar, &QPushButton::clicked, this, &TfmExpDados::exportar);
    connect(bbCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the button before the first show, when no row is selected and neither box is checked.
    updateButtons();
    resize(640, 560);
}

PedidoExportacao TfmExpDados::pedido() const {
    PedidoExportacao p;
    // Only selected rows count, in the order selectedRows() returns them. Each contributes the raw
    // registration stored in Qt::UserRole.
    for (const QModelIndex& row : dbgdContrib->selectionModel()->selectedRows())
        p.inscricoes << dbgdContrib->item(row.row(), 0)->data(Qt::UserRole).toInt();
    p.competInicial = cbCompIni->currentData().toInt();
    p.competFinal = cbCompFim->currentData().toInt();
    p.prestados = cbDocEmitidos->isChecked();
    p.tomados = cbDocTomados->isChecked();
    p.separador = rbMenor->isChecked() ? QLatin1Char('<') : QLatin1Char('\t');
    // The folder text is trimmed and given '/' separators, the reverse of chooseFolder's
    // toNativeSeparators. For example, "C:\saida " becomes "C:/saida".
    p.pasta = QDir::fromNativeSeparators(deDestino->text().trimmed());
    return p;
}

// On every show the selection is dropped and focus goes to the first competence combo, so
// declarants are chosen afresh each time.
void TfmExpDados::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    dbgdContrib->clearSelection();
    cbCompIni->setFocus(Qt::OtherFocusReason);
}

void TfmExpDados::updateButtons() {
    // The combo's count lets ExportacaoPossivel see whether any competence exists at all.
    bbExportar->setEnabled(ExportacaoPossivel(pedido(), cbCompIni->count()));
}

void TfmExpDados::chooseFolder() {
    QString start = deDestino->text().trimmed();
    // With an empty folder box, the browser starts in the session's export folder. That folder is
    // created first so the dialog can open in it.
    if (start.isEmpty()) {
        start = m_session.home().exportacao();
        QDir().mkpath(start);
    }
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Pasta de destino da exportação"), start);
    // A cancelled browse returns an empty string and leaves the box as it was. A chosen folder
    // changes the text, which in turn triggers updateButtons.
    if (!chosen.isEmpty()) deDestino->setText(QDir::toNativeSeparators(chosen));
}

void TfmExpDados::exportar() {
    // Returns at once whenever the button's state says the current request is not possible.
    if (!bbExportar->isEnabled()) return;
    const PedidoExportacao p = pedido();
    Interaction& ui = m_session.ui();
    try {
        // The range is checked before anything is disabled. On a Rejection the message is shown,
        // focus goes to the final competence, and nothing else changes.
        VerificaFaixaDeCompetencias(p.competInicial, p.competFinal);
    } catch (const Rejection& r) {
        ui.error(r.message());
        cbCompFim->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The whole form is disabled while the export runs, so no control can alter the request
    // midway.
    setEnabled(false);
    bool done = false;
    {
        // The inner block ends the BarraProgresso's lifetime before the form is re-enabled and the
        // bar reset.
        BarraProgresso bar(ui, pbProgresso, laMensagem);
        // m_written is assigned only when ExportaDocumentos returns. done, which TellRefusal
        // returns, decides whether the dialog closes.
        done = TellRefusal(
            ui, [&] { m_written = ExportaDocumentos(m_session.db(), bar, p); },
            m_session.db().params().databaseName);
    }
    // Controls and progress are reset whatever the outcome, so a failed export can be tried again
    // with the same choices.
    setEnabled(true);
    pbProgresso->setValue(0);
    laMensagem->clear();
    if (!done) return;
    // Only after success is the user informed and the dialog accepted, so written() then holds the
    // files of this export.
    ui.inform(QString::fromUtf8(kExportacaoCompletada));
    accept();
}

}  // namespace vardo
