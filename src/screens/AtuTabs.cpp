/*
 * Builds two dialogs: one that runs the table update and one that shows the SELIC table. In the
 * update dialog the user picks the Internet or a file as the source, and run hands the choice to
 * AtualizaTabelas on this thread, reporting through m_bar. While that call is under way m_running
 * is set, both buttons are disabled, and reject does nothing. The outcome is kept in m_resultado,
 * and the dialog closes unless that outcome is Cancelada. The SELIC dialog reads its rows and
 * update date once in its constructor, and a database error leaves the grid empty.
 */
#include "AtuTabs.h"

#include "Progresso.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "rules/FormatFloat.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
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

TfmAtuTabs::TfmAtuTabs(Session& session, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("TfmAtuTabs"));
    setWindowTitle(QStringLiteral("VARDO - Atualização de Tabelas"));
    auto* layout = new QVBoxLayout(this);

    auto* source = new QGroupBox(QStringLiteral(" Origem das tabelas "), this);
    source->setObjectName(QStringLiteral("rgOrigem"));
    auto* sourceLayout = new QGridLayout(source);
    rbInternet = new QRadioButton(QStringLiteral("Internet"), source);
    rbInternet->setObjectName(QStringLiteral("rbInternet"));
    rbInternet->setChecked(true);
    rbArquivo = new QRadioButton(QStringLiteral("Arquivo"), source);
    rbArquivo->setObjectName(QStringLiteral("rbArquivo"));
    feOrigem = new QLineEdit(source);
    feOrigem->setObjectName(QStringLiteral("feOrigem"));
    sbOrigem = new QToolButton(source);
    sbOrigem->setObjectName(QStringLiteral("sbOrigem"));
    sbOrigem->setText(QStringLiteral("..."));
    sourceLayout->addWidget(rbInternet, 0, 0, 1, 3);
    sourceLayout->addWidget(rbArquivo, 1, 0);
    sourceLayout->addWidget(feOrigem, 1, 1);
    sourceLayout->addWidget(sbOrigem, 1, 2);
    sourceLayout->setColumnStretch(1, 1);
    layout->addWidget(source);

    // GrupoProgresso fills pbProgresso and laMensagem through its out-parameters, so it must run
    // before m_bar is built from them below.
    layout->addWidget(GrupoProgresso(this, &pbProgresso, &laMensagem));

    auto* buttons = new QHBoxLayout;
    bbSelecionar = new QPushButton(QStringLiteral("&Atualizar"), this);
    bbSelecionar->setObjectName(QStringLiteral("bbSelecionar"));
    bbSelecionar->setDefault(true);
    bbCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    bbCancelar->setObjectName(QStringLiteral("bbCancelar"));
    buttons->addStretch();
    buttons->addWidget(bbSelecionar);
    buttons->addWidget(bbCancelar);
    layout->addLayout(buttons);

    m_bar = std::make_unique<BarraProgresso>(ui, pbProgresso, laMensagem);
    // Both radio buttons share one parent and exclude each other, so rbArquivo's toggled signal
    // fires on every change of source; one connection covers both choices.
    connect(rbArquivo, &QRadioButton::toggled, this, &TfmAtuTabs::updateEnabled);
    connect(sbOrigem, &QToolButton::clicked, this, &TfmAtuTabs::chooseFile);
    connect(bbSelecionar, &QPushButton::clicked, this, &TfmAtuTabs::run);
    connect(bbCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // Called once here so the file box starts disabled and window-coloured, to match the default
    // Internet choice set above.
    updateEnabled();
    resize(480, 230);
}

TfmAtuTabs::~TfmAtuTabs() = default;

// Esc and the Cancelar button both end here, so the dialog cannot be dismissed while m_running is
// set.
void TfmAtuTabs::reject() {
    if (m_running) return;
    QDialog::reject();
}

void TfmAtuTabs::updateEnabled() {
    const bool file = rbArquivo->isChecked();
    feOrigem->setEnabled(file);
    sbOrigem->setEnabled(file);
    // The file box is painted like the window while it takes no input.
    feOrigem->setAutoFillBackground(true);
    QPalette p = feOrigem->palette();
    // Only the Disabled colour group is changed, so the box looks like a normal edit again once
    // the file choice enables it.
    p.setColor(QPalette::Disabled, QPalette::Base, palette().color(QPalette::Window));
    feOrigem->setPalette(p);
}

void TfmAtuTabs::chooseFile() {
    // The dialog opens at whatever path is in the box, so the user can browse on from a file
    // chosen earlier.
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), feOrigem->text(),
        QStringLiteral("Arquivos de atualização (*.zip *.txt);;Todos os arquivos (*)"));
    // An empty result means the user cancelled the dialog, and the box keeps its text. The path is
    // shown with native separators and converted back in run.
    if (!file.isEmpty()) feOrigem->setText(QDir::toNativeSeparators(file));
}

// Ignores a click that arrives while a run is still in progress.
void TfmAtuTabs::run() {
    if (m_running) return;
    // A default-built request stands for the Internet choice; only the file choice sets origem and
    // arquivo.
    PedidoAtualizacao pedido;
    if (rbArquivo->isChecked()) {
        pedido.origem = PedidoAtualizacao::Origem::Arquivo;
        // Trims the typed path and turns native separators back into '/'. This undoes the form
        // that chooseFile put in the box.
        pedido.arquivo = QDir::fromNativeSeparators(feOrigem->text().trimmed());
    }
    m_running = true;
    bbSelecionar->setEnabled(false);
    bbCancelar->setEnabled(false);
    // Each run overwrites the last outcome, so resultado() always reports the most recent run.
    m_resultado = AtualizaTabelas(m_session, pedido, m_bar.get());
    m_running = false;
    bbSelecionar->setEnabled(true);
    bbCancelar->setEnabled(true);
    // A Cancelada outcome keeps the form open so the user can try again; any other outcome closes
    // it as Accepted.
    if (m_resultado.desfecho != ResultadoAtualizacao::Desfecho::Cancelada) accept();
}

TfmTabAtuMon::TfmTabAtuMon(Session& session, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmTabAtuMon"));
    setWindowTitle(QStringLiteral("VARDO - Tabela de Atualização Monetária"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Tabela Selic"), this);
    title->setObjectName(QStringLiteral("laTitulo"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    title->setFont(f);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    std::vector<LinhaSelic> rows;
    QDateTime updated;
    // Reading the rows first means a failure in SelicUpdatedAt still leaves the rows on screen;
    // only the date label stays blank.
    try {
        rows = LoadSelicRows(session.db());
        updated = SelicUpdatedAt(session.db());
    } catch (const DbError& e) {
        session.ui().error(DatabaseErrorText(e, session.db().params().databaseName));
    }
    // An invalid date, from an error or no recorded update, leaves the label as the fixed text
    // with nothing after it.
    auto* when = new QLabel(
        QStringLiteral("Última atualização em ") +
            (updated.isValid() ? updated.toString(QStringLiteral("dd/MM/yyyy")) : QString()),
        this);
    when->setObjectName(QStringLiteral("laAtualizacao"));
    layout->addWidget(when);

    auto* grid = new QTableWidget(int(rows.size()), 4, this);
    grid->setObjectName(QStringLiteral("dbgSelic"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Ano"), QStringLiteral("Mês"),
                                     QStringLiteral("Valor Mês"), QStringLiteral("Acumulado")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    const QString rate = QStringLiteral("#,0.0000");
    for (int r = 0; r < int(rows.size()); ++r) {
        const LinhaSelic& l = rows[size_t(r)];
        const QStringList cells{QString::number(l.ano), QString::number(l.mes),
                                FormatFloat(rate, l.valMes), FormatFloat(rate, l.valAcum)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Every cell is right-aligned, the year and month as well as the rates, so the columns
            // line up as numbers.
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
    }
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The latest months are what the user comes to see.
    if (!rows.empty()) grid->scrollToBottom();
    layout->addWidget(grid, 1);

    auto* buttons = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("&Voltar"), this);
    back->setObjectName(QStringLiteral("bbVoltar"));
    back->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(back);
    layout->addLayout(buttons);
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 480);
}

}  // namespace vardo
