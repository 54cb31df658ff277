/*
 * Builds the four dialogs that export and import taxpayers and delivery receipts as files. Shared
 * helpers make the file box with its browse button, the registration search row, the result grid
 * and the action and Cancel row. Each dialog gathers a registration or a file name, then runs its
 * core call (ExportaContribuinte, ImportaContribuintes, ExportaRecibo or ImportaRecibos) through
 * Ocupado with a BarraProgresso over its own bar, and accepts only when that call reports success,
 * otherwise staying open. The export dialogs keep what their last search found, m_inscMun or
 * m_recibos, so the action works on what the grid shows.
 */
#include "ArquivoForms.h"

#include "FolderOps.h"
#include "ProgramHome.h"
#include "Progresso.h"
#include "Session.h"
#include "io/ArquivoContribuinte.h"
#include "io/ArquivoRecibo.h"
#include "rules/FieldHandlers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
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

// The file a box names: quotes and blanks around it removed.
QString NomeNaCaixa(const QLineEdit* edit) {
    // The browse button and the import box write native separators; turning them back to "/" gives
    // QFileInfo and the core calls one form of path.
    return QDir::fromNativeSeparators(TiraAspas(edit->text()));
}

// The search box of a registration: digits only (backspace still works).
QLineEdit* CaixaInscricao(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("edtLocalizaInscricao"));
    // The pattern matches the empty text too, so the box can be cleared; the validator is owned by
    // the box and goes with it.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QTableWidget* Grade(QWidget* parent, const QStringList& captions) {
    // Starts with no rows; the localizar methods fill it. Both grid dialogs give it the object
    // name "dbgdContrib".
    auto* grid = new QTableWidget(0, int(captions.size()), parent);
    grid->setObjectName(QStringLiteral("dbgdContrib"));
    grid->setHorizontalHeaderLabels(captions);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

QPushButton* Botao(QWidget* parent, const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// "Localizar Inscrição:" with its box and its button, on a row of the layout;
// gives the button.
QPushButton* LinhaLocalizar(QWidget* parent, QVBoxLayout* layout, QLineEdit** caixa) {
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Localizar Inscrição:"), parent));
    *caixa = CaixaInscricao(parent);
    search->addWidget(*caixa);
    QPushButton* find =
        Botao(parent, QStringLiteral("Localizar inscrição"), QStringLiteral("btnLocalizar"));
    search->addWidget(find);
    layout->addLayout(search);
    return find;
}

// "&Confirmar"-like row: the action button (default) and "&Cancelar".
QHBoxLayout* Botoes(QDialog* dialog, QPushButton* action) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    action->setDefault(true);
    row->addWidget(action);
    QPushButton* cancel = Botao(dialog, QStringLiteral("&Cancelar"), QStringLiteral("bbCancelar"));
    // Only Cancel is wired here; each dialog connects its own action button to its own method.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(cancel);
    return row;
}

// Runs a long step under the wait cursor with the form kept from a second click.
template <class F>
void Ocupado(QDialog* form, F work) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Disabling the whole form while work runs keeps a second click on the action button from
    // starting the job again; cursor and form are restored in the reverse order.
    form->setEnabled(false);
    work();
    form->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

}  // namespace

QLineEdit* CaixaArquivo(QWidget* parent, const QString& objectName, const QString& titulo,
                        bool salvar, QWidget** linha) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(objectName);
    auto* browse = new QToolButton(row);
    browse->setText(QStringLiteral("..."));
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    // The connection lives on edit, so it ends with the box; the chooser opens at whatever the box
    // names, and a cancelled chooser, giving an empty result, leaves the text as it was.
    QObject::connect(browse, &QToolButton::clicked, edit, [parent, edit, titulo, salvar] {
        const QString start = NomeNaCaixa(edit);
        const QString chosen = salvar ? QFileDialog::getSaveFileName(parent, titulo, start)
                                      : QFileDialog::getOpenFileName(parent, titulo, start);
        if (!chosen.isEmpty()) edit->setText(QDir::toNativeSeparators(chosen));
    });
    *linha = row;
    return edit;
}

TfmDclExport::TfmDclExport(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmDclExport"));
    setWindowTitle(QStringLiteral("VARDO - Exportação de Contribuintes"));
    auto* layout = new QVBoxLayout(this);
    QPushButton* find = LinhaLocalizar(this, layout, &edtLocalizaInscricao);
    dbgdContrib = Grade(this, {QStringLiteral("Inscr. Municipal"), QStringLiteral("CNPJ/CPF"),
                               QStringLiteral("Razão Social / Nome")});
    layout->addWidget(dbgdContrib);
    layout->addWidget(new QLabel(QStringLiteral("Arquivo de destino"), this));
    QWidget* row = nullptr;
    feExport =
        CaixaArquivo(this, QStringLiteral("feExport"), QStringLiteral("Salvar como"), true, &row);
    layout->addWidget(row);
    layout->addWidget(GrupoProgresso(this, &pbProgresso, &laMensagem));
    bbExportar = Botao(this, QStringLiteral("&Exportar"), QStringLiteral("bbExportar"));
    layout->addLayout(Botoes(this, bbExportar));
    setMinimumWidth(560);

    connect(find, &QPushButton::clicked, this, &TfmDclExport::localizar);
    connect(edtLocalizaInscricao, &QLineEdit::returnPressed, this, &TfmDclExport::localizar);
    connect(dbgdContrib, &QTableWidget::cellClicked, this, &TfmDclExport::updateButtons);
    connect(feExport, &QLineEdit::textChanged, this, &TfmDclExport::updateButtons);
    connect(bbExportar, &QPushButton::clicked, this, &TfmDclExport::exportar);
    // The declarant chosen in the window is the one found at first.
    if (m_session.currentDeclarant() > 0) {
        edtLocalizaInscricao->setText(QString::number(m_session.currentDeclarant()));
        localizar();
    }
    // Runs even without a search, so Exportar starts disabled until a registration and a usable
    // file name are both there.
    updateButtons();
    edtLocalizaInscricao->setFocus();
}

void TfmDclExport::localizar() {
    dbgdContrib->setRowCount(0);
    // Cleared before searching, so a failed search leaves no earlier registration for exportar to
    // use.
    m_inscMun.reset();
    const auto found =
        LocalizaContribuinte(m_session.db(), m_session.ui(), edtLocalizaInscricao->text());
    // An empty result leaves the grid empty and puts the focus back in the box for another try.
    if (!found) {
        edtLocalizaInscricao->setFocus();
    } else {
        m_inscMun = found->inscMun;
        dbgdContrib->setRowCount(1);
        dbgdContrib->setItem(0, 0, new QTableWidgetItem(InscMunGetText(found->inscMun)));
        dbgdContrib->setItem(0, 1, new QTableWidgetItem(CNPJCPFGetText(found->cnpjCpf)));
        dbgdContrib->setItem(0, 2, new QTableWidgetItem(found->nome));
        dbgdContrib->resizeColumnsToContents();
    }
    updateButtons();
}

void TfmDclExport::updateButtons() {
    const QString file = NomeNaCaixa(feExport);
    // The file need not exist, only the folder it goes in: "C:/dados/out.zip" needs "C:/dados" to
    // be a folder, and a bare "out.zip" is resolved against the current directory.
    bbExportar->setEnabled(m_inscMun && !file.isEmpty() &&
                           QFileInfo(QFileInfo(file).absolutePath()).isDir());
}

void TfmDclExport::exportar() {
    if (!m_inscMun) {
        edtLocalizaInscricao->setFocus();
        m_session.ui().error(
            QStringLiteral("Localize a inscrição desejada antes de iniciar a importação"));
        return;
    }
    const QString file = NomeNaCaixa(feExport);
    ExportacaoContribuinte done;
    Ocupado(this, [&] {
        // The bar lives only inside the work, so it is gone before Ocupado re-enables the form.
        BarraProgresso bar(m_session.ui(), pbProgresso, laMensagem);
        done = ExportaContribuinte(m_session.db(), m_session.home(), bar, *m_inscMun, file,
                                   m_session.mode() == OperatingMode::Contrib);
    });
    // On failure the dialog stays open for another file or registration.
    if (done.ok) accept();
}

TfmDclImport::TfmDclImport(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmDclImport"));
    setWindowTitle(QStringLiteral("VARDO - Importação de Contribuintes"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Arquivo a importar"), this));
    QWidget* row = nullptr;
    feDclImport = CaixaArquivo(this, QStringLiteral("feDclImport"),
                               QStringLiteral("Arquivo a importar"), false, &row);
    // Starting at the copias folder gives the chooser a place to open; since it names a folder,
    // not a file, Importar starts disabled.
    feDclImport->setText(QDir::toNativeSeparators(session.home().copias()));
    layout->addWidget(row);
    layout->addWidget(GrupoProgresso(this, &pbProgresso, &laMensagem));
    bbImportar = Botao(this, QStringLiteral("&Importar"), QStringLiteral("bbImportar"));
    layout->addLayout(Botoes(this, bbImportar));
    setMinimumWidth(560);
    // Importar is enabled only while the box names an existing file; a folder or a missing name
    // disables it.
    const auto update = [this] {
        bbImportar->setEnabled(QFileInfo(NomeNaCaixa(feDclImport)).isFile());
    };
    connect(feDclImport, &QLineEdit::textChanged, this, update);
    connect(bbImportar, &QPushButton::clicked, this, &TfmDclImport::importar);
    update();
}

void TfmDclImport::importar() {
    // Repeats the file check of update, so importar does nothing while the box names no existing
    // file.
    if (!bbImportar->isEnabled()) return;
    ImportacaoContribuinte done;
    Ocupado(this, [&] {
        BarraProgresso bar(m_session.ui(), pbProgresso, laMensagem);
        done =
            ImportaContribuintes(m_session.db(), m_session.home(), bar, NomeNaCaixa(feDclImport));
    });
    if (done.ok) accept();
}

TfmExpRecEnt::TfmExpRecEnt(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmExpRecEnt"));
    setWindowTitle(QStringLiteral("VARDO - Exportação de Recibos de Entrega"));
    auto* layout = new QVBoxLayout(this);
    QPushButton* find = LinhaLocalizar(this, layout, &edtLocalizaInscricao);
    dbgdContrib =
        Grade(this, {QStringLiteral("Inscr. Mun."), QStringLiteral("Razão Social / Nome"),
                     QStringLiteral("Tipo"), QStringLiteral("Compet"), QStringLiteral("Seq")});
    // Several receipts may be selected at once; exportar sends every selected row.
    dbgdContrib->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(dbgdContrib);
    auto* group = new QGroupBox(QStringLiteral(" Salvar Recibo de entrega como  "), this);
    auto* groupLayout = new QVBoxLayout(group);
    QWidget* row = nullptr;
    feDestino =
        CaixaArquivo(group, QStringLiteral("feDestino"), QStringLiteral("Salvar como"), true, &row);
    groupLayout->addWidget(row);
    layout->addWidget(group);
    layout->addWidget(GrupoProgresso(this, &pbProgresso, &laMensagem));
    bbExportar = Botao(this, QStringLiteral("&Exportar"), QStringLiteral("bbExportar"));
    layout->addLayout(Botoes(this, bbExportar));
    setMinimumWidth(560);

    connect(find, &QPushButton::clicked, this, &TfmExpRecEnt::localizar);
    connect(edtLocalizaInscricao, &QLineEdit::returnPressed, this, &TfmExpRecEnt::localizar);
    connect(bbExportar, &QPushButton::clicked, this, &TfmExpRecEnt::exportar);
    // The receipts of the declarant chosen in the window are listed at once,
    // when it has any; only a search the user asks for says it has none.
    if (const int insc = m_session.currentDeclarant(); insc > 0) {
        edtLocalizaInscricao->setText(QString::number(insc));
        bool any = false;
        try {
            any = !LoadRecibosEnviados(m_session.db(), insc).empty();
        } catch (const DbError&) {
            // The search the user starts tells what went wrong.
        }
        if (any) localizar();
    }
    edtLocalizaInscricao->setFocus();
}

void TfmExpRecEnt::localizar() {
    dbgdContrib->setRowCount(0);
    // Cleared with the grid so that row i of the grid is m_recibos[i], which exportar uses to map
    // selected rows back to keys.
    m_recibos.clear();
    const std::vector<ReciboEnviado> list =
        LocalizaRecibos(m_session.db(), m_session.ui(), edtLocalizaInscricao->text());
    if (list.empty()) {
        edtLocalizaInscricao->setFocus();
        return;
    }
    // The row count is set first so setItem has cells to write into.
    dbgdContrib->setRowCount(int(list.size()));
    for (int i = 0; i < int(list.size()); ++i) {
        const ReciboEnviado& r = list[size_t(i)];
        // Keys go in row order, and the grid is not sorted, so selected row numbers index this
        // vector directly.
        m_recibos.push_back(r.chave);
        const QStringList cells{QString::number(r.chave.inscMun), r.nome,
                                TipoReciboTexto(r.chave.tipo), CompetReciboTexto(r.chave.compet),
                                QString::number(r.chave.seq)};
        for (int c = 0; c < int(cells.size()); ++c)
            dbgdContrib->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    dbgdContrib->resizeColumnsToContents();
}

void TfmExpRecEnt::exportar() {
    std::vector<ChaveRecibo> selected;
    // selectedRows() lists each row once, since selection is by whole rows; with nothing selected
    // an empty list goes to ExportaRecibo.
    for (const QModelIndex& index : dbgdContrib->selectionModel()->selectedRows())
        selected.push_back(m_recibos[size_t(index.row())]);
    QString written;
    Ocupado(this, [&] {
        BarraProgresso bar(m_session.ui(), pbProgresso, laMensagem);
        written =
            ExportaRecibo(m_session.db(), m_session.home(), bar, selected, NomeNaCaixa(feDestino));
    });
    // ExportaRecibo gives the written file's name; an empty one means nothing was written and the
    // dialog stays.
    if (!written.isEmpty()) accept();
}

TfmImpRcbEnt::TfmImpRcbEnt(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmImpRcbEnt"));
    setWindowTitle(QStringLiteral("VARDO - Importação do Recibo de Entrega"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Arquivo de Recibo de Entrega"), this));
    QWidget* row = nullptr;
    edArqRec = CaixaArquivo(this, QStringLiteral("edArqRec"),
                            QStringLiteral("Arquivo de Recibo de Entrega"), false, &row);
    layout->addWidget(row);
    // This form has a bar but no message label, so importar gives BarraProgresso nullptr for the
    // label.
    pbImpRec = new QProgressBar(this);
    pbImpRec->setObjectName(QStringLiteral("pbImpRec"));
    pbImpRec->setValue(0);
    layout->addWidget(pbImpRec);
    bbImportar = Botao(this, QStringLiteral("&Importar"), QStringLiteral("bbImportar"));
    layout->addLayout(Botoes(this, bbImportar));
    setMinimumWidth(460);
    connect(bbImportar, &QPushButton::clicked, this, &TfmImpRcbEnt::importar);
}

void TfmImpRcbEnt::importar() {
    ImportacaoRecibo done;
    Ocupado(this, [&] {
        BarraProgresso bar(m_session.ui(), pbImpRec, nullptr);
        // The file name goes straight from the box; unlike the taxpayer import, no existence check
        // comes first.
        done = ImportaRecibos(m_session.db(), m_session.home(), bar, NomeNaCaixa(edArqRec));
    });
    // With a problem told the form stays, for another file or a second look.
    if (done.ok && done.relatorio.isEmpty()) accept();
}

}  // namespace vardo
