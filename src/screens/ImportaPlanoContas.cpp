/*
 * A dialog with two exclusive sources of accounts: a registration number, looked up with Pesquisar
 * and shown in the grid, or a file path. Typing in one box clears the other box and the lookup,
 * and m_origem remembers which registration the grid shows. Incluir either copies that chart into
 * m_inscMun or imports the file and then closes the form, reporting progress through m_barra. done
 * resets every field, so the dialog starts empty each time it is shown.
 */
#include "ImportaPlanoContas.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Progresso.h"
#include "Session.h"
#include "io/ImportaPlanoContas.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vardo {

namespace {

QLabel* Named(QWidget* parent, const QString& name, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Auto-default is off so that Enter in a line edit does not press one of these buttons.
QPushButton* Button(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TfrmImportaPlanoContas::TfrmImportaPlanoContas(Session& session, Interaction& ui, int inscMun,
                                               const QString& cnpjCpf, const QString& nome,
                                               QWidget* parent)
    : QDialog(parent), m_session(session), m_ui(ui), m_inscMun(inscMun) {
    setObjectName(QStringLiteral("frmImportaPlanoContas"));
    setWindowTitle(QStringLiteral("Importar plano de contas"));
    auto* layout = new QVBoxLayout(this);

    auto* declarante = new QFormLayout;
    declarante->addRow(QStringLiteral("Inscrição Municipal:"),
                       Named(this, QStringLiteral("dbInscMun"), InscMunGetText(inscMun)));
    declarante->addRow(QStringLiteral("CNPJ/CPF:"),
                       Named(this, QStringLiteral("dbCnpjCpf"), CNPJCPFGetText(cnpjCpf)));
    declarante->addRow(QStringLiteral("Nome Empresarial / Nome:"),
                       Named(this, QStringLiteral("dbNome"), nome));
    layout->addLayout(declarante);

    layout->addWidget(new QLabel(QStringLiteral("Informe a Inscrição Municipal:"), this));
    auto* lookupRow = new QHBoxLayout;
    edtNumInscMun = new QLineEdit(this);
    edtNumInscMun->setObjectName(QStringLiteral("edtNumInscMun"));
    // Up to eight digits; the validator refuses anything else as it is typed.
    edtNumInscMun->setMaxLength(8);
    edtNumInscMun->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    btnPesquisar = Button(this, QStringLiteral("btnPesquisar"), QStringLiteral("Pesquisar"));
    lookupRow->addWidget(edtNumInscMun);
    lookupRow->addWidget(btnPesquisar);
    lookupRow->addStretch();
    layout->addLayout(lookupRow);

    layout->addWidget(
        new QLabel(QStringLiteral("Ou localize o arquivo com o plano de contas:"), this));
    auto* fileRow = new QHBoxLayout;
    fnedPlanoContas = new QLineEdit(this);
    fnedPlanoContas->setObjectName(QStringLiteral("fnedPlanoContas"));
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("btnProcurar"));
    browse->setText(QStringLiteral("..."));
    fileRow->addWidget(fnedPlanoContas, 1);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);

    grdCtaServT = new QTableWidget(this);
    grdCtaServT->setObjectName(QStringLiteral("grdCtaServT"));
    grdCtaServT->setColumnCount(3);
    grdCtaServT->setHorizontalHeaderLabels({QStringLiteral("Código da Conta"),
                                            QStringLiteral("Descrição"),
                                            QStringLiteral("Alíquota")});
    grdCtaServT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCtaServT->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdCtaServT->verticalHeader()->hide();
    grdCtaServT->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The code column as wide as its caption, which would be cut otherwise.
    grdCtaServT->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(grdCtaServT, 1);

    lblProgresso =
        Named(this, QStringLiteral("lblProgresso"), QStringLiteral("Progresso da inclusão"));
    lblProgressoConcluido = Named(this, QStringLiteral("lblProgressoConcluido"),
                                  QStringLiteral("Progresso da inclusão - concluído!"));
    m_barra = new QProgressBar(this);
    m_barra->setObjectName(QStringLiteral("BarraProgresso"));
    auto* totals = new QHBoxLayout;
    lblTotReg = Named(this, QStringLiteral("lblTotReg"),
                      QStringLiteral("Total de contas para a inscrição: "));
    lblNumReg = Named(this, QStringLiteral("lblNumReg"));
    totals->addWidget(lblTotReg);
    totals->addWidget(lblNumReg);
    totals->addStretch();
    layout->addWidget(lblProgresso);
    layout->addWidget(lblProgressoConcluido);
    layout->addWidget(m_barra);
    layout->addLayout(totals);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnIncluir = Button(this, QStringLiteral("btnIncluir"), QStringLiteral("Incluir"));
    btnFechar = Button(this, QStringLiteral("btnFechar"), QStringLiteral("Fechar"));
    btnIncluir->setEnabled(false);
    buttons->addWidget(btnIncluir);
    buttons->addWidget(btnFechar);
    layout->addLayout(buttons);

    // The default asks with a directory dialog and maps a cancel, which gives an empty string, to
    // no folder.
    escolhePasta = [this](const QString& inicio) -> std::optional<QString> {
        const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Pasta da lista de erros"), inicio);
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
    };

    connect(edtNumInscMun, &QLineEdit::textEdited, this,
            &TfrmImportaPlanoContas::registrationTyped);
    connect(fnedPlanoContas, &QLineEdit::textEdited, this, &TfrmImportaPlanoContas::fileChosen);
    connect(browse, &QToolButton::clicked, this, &TfrmImportaPlanoContas::chooseFile);
    connect(btnPesquisar, &QPushButton::clicked, this, &TfrmImportaPlanoContas::pesquisar);
    connect(btnIncluir, &QPushButton::clicked, this, &TfrmImportaPlanoContas::incluir);
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
    // The progress widgets start hidden; they appear after a lookup or a file choice.
    hideProgress();
    resize(640, 520);
}

void TfrmImportaPlanoContas::hideProgress() {
    // The finished caption is among those hidden, so a new run starts from the plain caption.
    for (QWidget* w : std::initializer_list<QWidget*>{lblProgresso, lblProgressoConcluido, m_barra,
                                                      lblTotReg, lblNumReg})
        w->hide();
}

void TfrmImportaPlanoContas::closeLookup() {
    grdCtaServT->setRowCount(0);
    // With m_origem at 0, a copy in incluir stops without doing anything.
    m_origem = 0;
}

void TfrmImportaPlanoContas::registrationTyped() {
    // Typing a registration drops the file choice, so incluir never sees both.
    fnedPlanoContas->clear();
    hideProgress();
    // The chart shown no longer is the one the box names.
    closeLookup();
    // Incluir stays disabled until a new lookup succeeds.
    btnIncluir->setEnabled(false);
}

void TfrmImportaPlanoContas::fileChosen() {
    edtNumInscMun->clear();
    closeLookup();
    // Incluir is enabled at once because nothing reads the file before incluir; the bar and its
    // caption show ready at 0.
    btnIncluir->setEnabled(true);
    hideProgress();
    m_barra->setValue(0);
    m_barra->show();
    lblProgresso->show();
}

void TfrmImportaPlanoContas::chooseFile() {
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Arquivo com o plano de contas"), fnedPlanoContas->text(),
        QStringLiteral("Arquivos texto (*.txt);;Todos (*)"));
    // A cancelled dialog leaves the box and the form as they were.
    if (chosen.isEmpty()) return;
    fnedPlanoContas->setText(QDir::toNativeSeparators(chosen));
    fileChosen();
}

void TfrmImportaPlanoContas::pesquisar() {
    std::optional<std::vector<ContaDoPlano>> contas;
    // When TellRefusal returns false, the method stops before touching the form.
    if (!TellRefusal(
            m_ui,
            [&] { contas = PesquisaPlanoDeContas(m_session.db(), m_ui, edtNumInscMun->text()); },
            m_session.db().params().databaseName))
        return;
    // The file box is cleared only when a registration was actually typed, so a search with an
    // empty box keeps a chosen file.
    if (!edtNumInscMun->text().trimmed().isEmpty()) fnedPlanoContas->clear();
    closeLookup();
    btnIncluir->setEnabled(false);
    // With no accounts, the grid stays empty and Incluir stays disabled.
    if (!contas) {
        hideProgress();
        return;
    }
    // The chart's registration is taken from its first account and becomes the source for a later
    // copy.
    m_origem = contas->front().inscMun;
    grdCtaServT->setRowCount(int(contas->size()));
    for (int r = 0; r < int(contas->size()); ++r) {
        const ContaDoPlano& c = (*contas)[r];
        // Codes are trimmed for display; the rate is shown with two decimals.
        grdCtaServT->setItem(r, 0, new QTableWidgetItem(c.cod.trimmed()));
        grdCtaServT->setItem(r, 1, new QTableWidgetItem(c.desc));
        grdCtaServT->setItem(r, 2,
                             new QTableWidgetItem(FormatFloat(QStringLiteral("0.00"), c.aliq)));
    }
    btnIncluir->setEnabled(true);
    hideProgress();
    // The bar's maximum is the account count; for example, 12 accounts give a bar running from 0
    // to 12.
    m_barra->setMaximum(int(contas->size()));
    m_barra->setValue(0);
    // The finished caption stays hidden until incluir completes.
    for (QWidget* w : std::initializer_list<QWidget*>{m_barra, lblProgresso, lblTotReg, lblNumReg})
        w->show();
    lblNumReg->setText(QString::number(contas->size()));
}

void TfrmImportaPlanoContas::incluir() {
    const QString arquivo = fnedPlanoContas->text().trimmed();
    // With neither a registration nor a file, only a message is shown and nothing is run.
    if (edtNumInscMun->text().isEmpty() && arquivo.isEmpty()) {
        m_ui.inform(QStringLiteral(
            "Digite uma Inscrição Municipal ou selecione um arquivo com o plano de contas."));
        return;
    }
    // Progress goes to m_barra alone; no message label is given.
    BarraProgresso bar(m_ui, m_barra, nullptr);
    const QString databaseFile = m_session.db().params().databaseName;
    const auto concluido = [this] {
        lblProgresso->hide();
        lblProgressoConcluido->show();
    };
    // A typed registration takes precedence over the file box.
    if (!edtNumInscMun->text().isEmpty()) {
        // If a registration was typed but not looked up, or the lookup was cleared, the copy has
        // no m_origem, so nothing happens.
        if (m_origem == 0) return;
        int n = 0;
        if (!TellRefusal(
                m_ui, [&] { n = CopiaPlanoDeContas(m_session.db(), bar, m_inscMun, m_origem); },
                databaseFile))
            return;
        concluido();
        // The form stays open after a copy and reports the count of accounts added.
        m_ui.inform(RegistrosIncluidos(n));
        return;
    }
    // For a file import, the result is handed on to ConcluiImportacaoPlano together with
    // escolhePasta, which can ask for a folder.
    ImportacaoPlano feita;
    if (!TellRefusal(
            m_ui,
            [&] {
                feita = ImportaArquivoPlanoDeContas(m_session.db(), bar, m_session.lists(),
                                                    m_session.home(),
                                                    QDir::fromNativeSeparators(arquivo));
            },
            databaseFile))
        return;
    concluido();
    ConcluiImportacaoPlano(m_ui, m_session.home(), feita, escolhePasta);
    // Only the file path closes the dialog; a failed import returns earlier and leaves it open.
    accept();
}

void TfrmImportaPlanoContas::done(int r) {
    // Every close, accepted or not, passes through here and resets the boxes, grid, m_origem and
    // progress before the base class closes the dialog.
    hideProgress();
    edtNumInscMun->clear();
    fnedPlanoContas->clear();
    btnIncluir->setEnabled(false);
    closeLookup();
    QDialog::done(r);
}

}  // namespace vardo
