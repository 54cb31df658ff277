// The main window's commands that close a declaration: verification,
// preparation, the revenue-account organisation and the payment voucher.
#include "Principal.h"

#include "PaginaDeclaracoes.h"
#include "PaginaResumo.h"

#include "Clock.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "declaration/DeclarationList.h"
#include "declaration/OrganizaContas.h"
#include "declaration/Preparacao.h"
#include "declaration/VerificaCadastro.h"
#include "print/GuiaPagamento.h"
#include "print/ImprimeGuia.h"

#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStackedWidget>

namespace vardo {

// Builds a high-resolution printer with the voucher's page layout and lets the preview dialog
// paint the voucher through ImprimeGuia whenever it needs pages, so the preview and the print from
// it come from the same drawing.
void PreviewVoucher(const GuiaPagamento& guia, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(LayoutGuia());
    printer.setDocName(QStringLiteral("Guia de Pagamento"));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("Guia de Pagamento"));
    // Large enough to read the page's figures without zooming first.
    QSize size(900, 1000);
    // Each side is capped at 90% of the screen's free area; on a 1280×800 area, 900×1000 becomes
    // 900×720. Without a parent the size stays 900×1000.
    if (const QScreen* screen = parent ? parent->screen() : nullptr)
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    preview.resize(size);
    // The lambda holds guia by reference; that is sound only because exec below blocks until the
    // dialog closes, inside this call.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&guia](QPrinter* p) { ImprimeGuia(*p, guia); });
    preview.exec();
}

bool TfmPrincipal::canPrepare() const {
    return m_aberta.podePreparar();
}

// Only a selected line of the monthly list can have a voucher; whether it does depends on the
// database and on the line's situation.
bool TfmPrincipal::canPrintVoucher() const {
    const int row = m_declarations->currentRow();
    if (m_declarations->kind() != TipoDeclaracao::Mensal || row < 0) return false;
    const DeclarationLine& line = m_declarations->line(row);
    try {
        return GuiaDisponivel(m_session.db(), {line.inscMun, line.compet, line.seq}, line.sit);
    } catch (const DbError&) {
        return false;  // the command tells the error when it is used
    }
}

// VerifyRegister yields the caption of the register tab to correct, or nothing when the register
// is complete; a database error is reported and ends the command.
void TfmPrincipal::verifyDeclaration() {
    if (!m_aberta.aberta()) return;
    const int insc = m_aberta.linha().inscMun;
    std::optional<QString> tab;
    try {
        tab = VerifyRegister(m_session.db(), m_ui, insc);
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        return;
    }
    if (!tab) {
        m_ui.inform(QString::fromUtf8(kDeclaracaoVerificada));
        return;
    }
    fixRegister(insc, *tab);
}

void TfmPrincipal::fixRegister(int inscMun, const QString& tab) {
    // The main window is hidden while the register form runs and is shown again only if it was
    // visible before.
    const bool wasVisible = isVisible();
    hide();
    runRegisterForm(inscMun, tab);
    // The responsible person is verified only after the declarant's own data was fixed, and its
    // form opens only when that verification names a tab.
    if (tab == QLatin1String("Dados do Declarante")) {
        try {
            if (const auto next = VerifyResponsible(m_session.db(), m_ui, inscMun))
                runRegisterForm(inscMun, *next);
        } catch (const DbError& e) {
            m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        }
    }
    if (wasVisible) show();
}

void TfmPrincipal::prepare() {
    if (refuseInXalm() || !m_aberta.aberta()) return;
    // The summary is shown (and recalculated) first, as "Resumo" does.
    if (currentPage() != Pagina::Resumo && !showPage(tsResumo)) return;
    // A copy, so the key and bookkeeping type are still at hand after m_aberta.fecha() below.
    const DeclarationLine line = m_aberta.linha();
    const DeclarationKey key{line.inscMun, line.compet, line.seq};
    // After a caught Rejection or DbError, result keeps its default-constructed value, which the
    // prepared() check below reads.
    Preparacao result;
    try {
        result = PreparaDeclaracao(
            {m_session.db(), m_ui, m_session.settings(), m_session.mode(), m_aberta.escrituracao()},
            key);
    } catch (const Rejection& r) {
        // An empty rejection message means nothing more is shown.
        if (!r.message().isEmpty()) m_ui.error(r.message());
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    if (!result.prepared()) {
        // The recalculations that ran before a refusal stay: the summary shows them.
        m_summary->refresh();
        updateCommands();
        return;
    }
    // Prepared: the entry pages close and the list shows the declaration's line.
    releaseEntryPages();
    m_aberta.fecha();
    showPage(tsSelDec);
    m_declarations->selectLine(line.compet, line.seq, line.tipoEsc);
    updateCommands();
}

bool TfmPrincipal::openDeclaration(int compet, int seq) {
    // The first line matching competence and sequence is opened, whatever its type; the result
    // tells whether openLine actually left a declaration open.
    for (int row = 0; row < m_declarations->rowCount(); ++row) {
        const DeclarationLine& line = m_declarations->line(row);
        if (line.compet != compet || line.seq != seq) continue;
        m_declarations->selectLine(line.compet, line.seq, line.tipoEsc);
        openLine(row);
        return m_aberta.aberta();
    }
    return false;
}

void TfmPrincipal::organizeAccounts() {
    if (refuseInXalm()) return;
    try {
        // Any failure other than a database error is left to OrganizaContasReceita and its
        // interaction.
        OrganizaContasReceita(m_session.db(), m_ui, m_session.settings());
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
}

void TfmPrincipal::printVoucher() {
    const int row = m_declarations->currentRow();
    // Unlike canPrintVoucher, no selection is met with a warning rather than silence.
    if (row < 0) {
        m_ui.warn(QString::fromUtf8(kGuiaNaoDisponivel));
        return;
    }
    const DeclarationLine& line = m_declarations->line(row);
    VoucherResult voucher;
    try {
        // Today's date is passed, so the voucher's status can differ from one day to the next for
        // the same declaration.
        voucher =
            LoadVoucher(m_session.db(), {line.inscMun, line.compet, line.seq}, Clock::today());
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        return;
    }
    // Only the Ok status opens the preview; every other status is told to the user, with the
    // voucher's own message where it has one.
    switch (voucher.status) {
        case VoucherResult::Status::Ok:
            previewVoucher(voucher.guia);
            break;
        case VoucherResult::Status::NaoDisponivel:
            m_ui.warn(voucher.message);
            break;
        case VoucherResult::Status::SelicDesatualizada:
            // The only voucher asked for is late: whatever the answer, none
            // is printed until the SELIC table is brought up to date.
            m_ui.confirm(QString::fromUtf8(kPerguntaSelicDesatualizada));
            break;
        case VoucherResult::Status::Recusada:
            m_ui.error(voucher.message);
            break;
    }
}

}  // namespace vardo
