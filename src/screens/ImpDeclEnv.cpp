#include "ImpDeclEnv.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "model/Declaration.h"
#include "rules/Competencia.h"
#include "rules/FieldHandlers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace vardo {

TfmImpDeclEnv::TfmImpDeclEnv(Session& session, int inscMun, int compet, int seq, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmImpDeclEnv"));
    setWindowTitle(QStringLiteral("VARDO - Impressão de Declarações Enviadas"));
    auto* layout = new QVBoxLayout(this);
    dbgDeclaracoes = new QTableWidget(0, 5, this);
    dbgDeclaracoes->setObjectName(QStringLiteral("dbgDeclaracoes"));
    dbgDeclaracoes->setHorizontalHeaderLabels(
        {QStringLiteral("Inscr. Municipal"), QStringLiteral("Nome Empresarial / Nome"),
         QStringLiteral("Competência"), QStringLiteral("Tipo"), QStringLiteral("Situação")});
    dbgDeclaracoes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDeclaracoes->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDeclaracoes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dbgDeclaracoes->verticalHeader()->hide();
    dbgDeclaracoes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(dbgDeclaracoes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbImprimir = new QPushButton(QStringLiteral("Visualizar/&Imprimir"), this);
    bbImprimir->setObjectName(QStringLiteral("bbImprimir"));
    bbImprimir->setEnabled(false);
    connect(bbImprimir, &QPushButton::clicked, this, &TfmImpDeclEnv::imprimir);
    bbVoltar = new QPushButton(QStringLiteral("&Voltar"), this);
    bbVoltar->setObjectName(QStringLiteral("bbVoltar"));
    buttons->addWidget(bbImprimir);
    buttons->addWidget(bbVoltar);
    layout->addLayout(buttons);
    connect(bbVoltar, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 420);

    try {
        m_lines = LoadDclMensaisImpressao(session.db(), inscMun, Situacao::Enviada);
    } catch (const DbError& e) {
        session.ui().error(DatabaseErrorText(e, session.db().params().databaseName));
    }
    dbgDeclaracoes->setRowCount(int(m_lines.size()));
    for (int r = 0; r < int(m_lines.size()); ++r) {
        const LinhaDclMensal& l = m_lines[size_t(r)];
        const QStringList cells{InscMunGetText(l.chave.inscMun), l.nome, l.competenciaTexto(),
                                l.tipoTexto(), l.situacaoTexto()};
        for (int c = 0; c < int(cells.size()); ++c)
            dbgDeclaracoes->setItem(r, c, new QTableWidgetItem(cells[c]));
        if (l.chave.compet == compet && l.chave.seq == seq) dbgDeclaracoes->selectRow(r);
    }
    dbgDeclaracoes->resizeColumnsToContents();
    dbgDeclaracoes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    if (!dbgDeclaracoes->selectionModel()->hasSelection() && !m_lines.empty())
        dbgDeclaracoes->selectRow(0);
    dbgDeclaracoes->setFocus();
}

void TfmImpDeclEnv::setImpressora(Impressora impressora) {
    m_impressora = std::move(impressora);
    bbImprimir->setEnabled(bool(m_impressora) && !m_lines.empty());
}

// The chosen declarations go to the report; then only the current line stays
// chosen, ready for the next choice.
void TfmImpDeclEnv::imprimir() {
    std::vector<DeclarationKey> keys;
    for (const LinhaDclMensal& l : chosen()) keys.push_back(l.chave);
    if (keys.empty() || !m_impressora) return;
    m_impressora(keys);
    const int current = dbgDeclaracoes->currentRow();
    dbgDeclaracoes->clearSelection();
    if (current >= 0) dbgDeclaracoes->selectRow(current);
}

std::vector<LinhaDclMensal> TfmImpDeclEnv::chosen() const {
    std::set<int> rows;
    for (const QModelIndex& i : dbgDeclaracoes->selectionModel()->selectedRows())
        rows.insert(i.row());
    std::vector<LinhaDclMensal> out;
    for (int r : rows) out.push_back(m_lines[size_t(r)]);
    return out;
}

}  // namespace vardo
