#include "DeclarationCommands.h"

#include "Arguments.h"
#include "Clock.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "calc/RecalculaDeclaracao.h"
#include "declaration/NovaDeclaracao.h"
#include "declaration/Preparacao.h"
#include "declaration/ValoresNFSE.h"
#include "declaration/VerificaCadastro.h"
#include "io/EntryFile.h"
#include "io/ImportaCupom.h"
#include "io/ImportaNFSe.h"
#include "model/Bookkeeping.h"
#include "rules/FormatFloat.h"
#include "rules/Validacoes.h"

namespace vardo {

namespace {

// The declaration of a command whose arguments were checked before the
// program was opened.
DeclarationKey CheckedDeclaration(const QStringList& params) {
    QString why;
    return *DeclarationArgs(QString(), params, &why);
}

// "&Preparar" on the same code as the window; the questions take --yes or --no.
int PrepareAndReport(Session& s, const DeclarationKey& key, QTextStream& out) {
    const Preparacao p = PreparaDeclaracao({s.db(), s.ui(), s.settings(), s.mode()}, key);
    if (!p.prepared()) return 1;
    out << "gpgImpTot: " << FormatFloat(QStringLiteral("###,###,###,###,##0.00"), p.gpgImpTot)
        << Qt::endl;
    return 0;
}

}  // namespace

// Opens a monthly declaration as "Nova Declaração" does, through the same checks.
int NewDeclaration(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto pedido = NewDeclarationArgs(params, &why);
    if (!pedido) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    const NovaDeclaracao n = IncluiNovaDeclaracao(s.db(), s.ui(), *pedido);
    if (n.resultado != NovaDeclaracao::Resultado::Incluida) return 1;
    out << "declaration: " << FormatFloat(QStringLiteral("000000'-'0'-'0"), n.key.inscMun) << " "
        << n.key.compet << " " << n.key.seq << Qt::endl;
    // As in the window: a declaration without movement has nothing to enter
    // and is prepared at once. Refused, it stays open for `prepare`.
    if (n.semMovimento) return PrepareAndReport(s, n.key, out);
    return 0;
}

// Posts a file's documents into one bookkeeping through the entry screens' rules.
int EntryAdd(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto key = BookkeepingArgs(params, &why);
    if (!key) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    int posted = 0;
    if (!WritesTelling(s, [&] { posted = AddEntriesFromFile(s.db(), s.ui(), *key, params[4]); }))
        return 1;
    out << "entries: " << posted << Qt::endl;
    return 0;
}

// The "Recalcula" action over a whole declaration: every bookkeeping in type
// and sub-declaration order, then the declaration's totals, all or nothing.
int Recalc(Session& s, const QStringList& params, QTextStream& out) {
    const DeclarationKey key = CheckedDeclaration(params);
    if (s.refuseInXalm()) return 1;
    try {
        const Recalculo r = RecalculaDeclaracao(s.db(), s.ui(), key);
        for (const Recalculo::Item& e : r.escrituracoes)
            out << "escrituracao " << e.key.tipoEsc << " " << e.key.subDecl << " escTotRec "
                << FormatFloat(QStringLiteral("0.00"), ArredValor(e.figures.TotRec)) << Qt::endl;
        out << "dcmTotRec " << FormatFloat(QStringLiteral("0.00"), ArredValor(r.declaracao.TotRec))
            << Qt::endl;
        out << "dcmSaldoFinal "
            << FormatFloat(QStringLiteral("0.00"), ArredValor(r.declaracao.SaldoFinal)) << Qt::endl;
    } catch (const Rejection& r) {
        s.ui().error(r.message());
        return 1;
    } catch (const DbError& e) {
        s.ui().error(
            QStringLiteral("Não foi possível recalcular a declaração; nada foi alterado: %1")
                .arg(e.engineText()));
        return 1;
    }
    return 0;
}

// "&Verificar Declaração": the register checks alone, each page that needs
// correcting named on standard output.
int Verify(Session& s, const QStringList& params, QTextStream& out) {
    const DeclarationKey key = CheckedDeclaration(params);
    try {
        CheckDeclarationOpen(s.db(), key);
    } catch (const Rejection& r) {
        s.ui().error(r.message());
        return 1;
    }
    const std::optional<QString> page = VerifyRegister(s.db(), s.ui(), key.inscMun);
    if (!page) {
        out << QString::fromUtf8(kDeclaracaoVerificada) << Qt::endl;
        return 0;
    }
    out << QStringLiteral("página: ") << *page << Qt::endl;
    // The window checks the responsible person once the declarant's page is closed.
    if (*page == QLatin1String("Dados do Declarante"))
        if (const auto second = VerifyResponsible(s.db(), s.ui(), key.inscMun))
            out << QStringLiteral("página: ") << *second << Qt::endl;
    return 1;
}

int Prepare(Session& s, const QStringList& params, QTextStream& out) {
    const DeclarationKey key = CheckedDeclaration(params);
    if (s.refuseInXalm()) return 1;
    return PrepareAndReport(s, key, out);
}

// "Buscar Valores na Base de Dados da NFSE" of the tab "Valores de NFSE", for
// a declaration with an NFS-e bookkeeping that may still be changed; the
// stored values, one per line. Exit 0 only when values were stored.
int NfseValues(Session& s, const QStringList& params, QTextStream& out) {
    const DeclarationKey key = CheckedDeclaration(params);
    if (s.refuseInXalm()) return 1;
    Database& db = s.db();
    try {
        ExigeBuscaValoresNFSE(db, key);
    } catch (const Rejection& r) {
        s.ui().error(r.message());
        return 1;
    }
    // What the tab would show: the user's deductions and voucher value stay.
    const TelaNFSE tela = TemLinhaNFSE(db, key)
                              ? EntraValoresNFSE(db, s.ui(), key, true, Clock::today()).tela
                              : TelaNFSE{};
    if (!BuscarValores(db, s.home(), s.settings(), s.ui(), key, tela).gravado) return 1;
    const auto stored = ValoresGravadosNFSE(db, key);
    if (stored.empty()) return 1;
    for (const auto& [column, value] : stored) out << column << ": " << value << Qt::endl;
    return 0;
}

// The coupon file of the fiscal-coupon bookkeeping, as the machines screen
// imports it; the command is the request, so nothing is asked first.
int ImportCoupons(Session& s, const QStringList& params, QTextStream& out) {
    const DeclarationKey d = CheckedDeclaration(params.mid(0, 3));
    if (s.refuseInXalm()) return 1;
    const BookkeepingKey key{d.inscMun, d.compet, d.seq, TipoEsc::Cupom, 0};
    int rows = 0;
    if (!WritesTelling(s, [&] { rows = ImportaCupom(s.db(), s.ui(), key, params[3]); })) return 1;
    out << "day rows: " << rows << Qt::endl;
    return 0;
}

// The services-provided screen's "Importar NFS-e": without TIPO, into the
// declaration's first bookkeeping that shows that screen. The report goes to
// standard output; exit 0 once the files were read, refusals or not (they
// are in the report), as the other imports.
int ImportNfse(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto request = ImportNfseArgs(params, &why);
    if (!request) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    BookkeepingKey key;
    RelatorioNFSe relatorio;
    if (!WritesTelling(s, [&] {
            key = request->bookkeeping ? *request->bookkeeping
                                       : EscrituracaoDeNFSe(s.db(), request->declaration);
            relatorio = ImportaNFSe(s.db(), s.ui(), key, request->path);
        }))
        return 1;
    out << QStringLiteral("escrituração: %1/%2").arg(key.tipoEsc).arg(key.subDecl) << Qt::endl
        << relatorio.texto() << Qt::endl;
    return 0;
}

}  // namespace vardo
