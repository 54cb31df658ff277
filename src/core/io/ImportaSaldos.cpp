/*
 * Checks one line of a balance file and writes its previous-month and current-month balances into
 * the matching MovCtaServ row; it never inserts a row. saldo checks the numeric header fields and
 * the field count, finds the target through alvo, and checks the work number, the account and the
 * balances. It then updates the row picked by the bookkeeping key and the account code. A line
 * whose row cannot be found or written is refused with the write message in place of its field
 * messages.
 */
#include "db/Database.h"
#include "io/ImportaDocumentosLinha.h"
#include "rules/Validacoes.h"

#include <QSqlQuery>
#include <QVariant>

namespace vardo::importacao {

namespace {

const QString kObraInvalida = QStringLiteral("*** Número da obra inválido");

// A balance as the other system writes it: at most 15 characters, with its
// decimal comma.
std::optional<double> LerSaldo(const QString& text) {
    // For example, "1234,56" goes on to LerValor, while "1234.56" and "1234" are refused without
    // being read.
    if (text.size() > 15 || !text.contains(QLatin1Char(','))) return std::nullopt;
    return LerValor(text);
}

}  // namespace

Desfecho Importador::saldo(Linha& l) {
    Contexto& c = m_ctx;
    // A line with no fields is skipped without any message.
    if (l.campos.isEmpty()) return Desfecho::Ignorada;
    const int campos = int(l.campos.size());
    if (!LerValor(l.campo(1))) l.falha(kInscricaoInvalida);
    if (!LerValor(l.campo(2))) l.falha(kCompetenciaInvalida);
    if (!LerValor(l.campo(3))) l.falha(kSemDeclaracaoAberta);
    if (!LerValor(l.campo(4))) l.falha(kObraInvalida);
    // The field count is checked after the four numeric checks, so all five messages can appear
    // together.
    if (campos != 6 && campos != 7) l.falha(kQuantidadeDeCampos);
    if (l.rejeitada()) return Desfecho::Rejeitada;

    const Alvo a = alvo(l);
    if (a.seq && !a.escrituracao) l.falha(kSemDeclaracaoAberta);
    const int inscMun = a.inscMun, compet = a.compet, tipoEsc = a.tipoEsc;
    const std::optional<int> seq = a.seq;
    const std::optional<qint64> obra = LerInteiro(l.campo(4));
    // The work number must fit in a non-negative int, because it becomes the sub-declaration in
    // the key below.
    if (!obra || *obra < 0 || *obra > std::numeric_limits<int>::max()) l.falha(kObraInvalida);
    const QString conta = l.campo(5);
    if (!c.temConta(inscMun, conta)) l.falha(QStringLiteral("*** Código de conta não cadastrado"));
    std::optional<double> anterior, atual;
    if (!l.campo(6).isEmpty()) {
        anterior = LerSaldo(l.campo(6));
        if (!anterior) l.falha(QStringLiteral("*** Saldo mês anterior inválido"));
    }
    if (campos == 7 && !l.campo(7).isEmpty()) {
        atual = LerSaldo(l.campo(7));
        if (!atual) l.falha(QStringLiteral("*** Saldo mês atual inválido"));
    }
    if (l.rejeitada()) return Desfecho::Rejeitada;

    const BookkeepingKey key{inscMun, compet, *seq, tipoEsc, int(*obra)};
    const QString semLinha = QStringLiteral("Erro de gravação no banco de dados(MovCtaServ).");
    if (!c.escrituracaoEditavel(key)) {
        l.falha(kSemDeclaracaoAberta);
        return Desfecho::Rejeitada;
    }
    // A balance the line does not give stays as stored: an absent figure is
    // no zero. The previous month's is taken only above zero.
    QStringList sets;
    QVariantList binds;
    if (anterior && *anterior > 0) {
        sets << QStringLiteral("mcsSldMesAnt = ?");
        binds << *anterior;
    }
    if (atual) {
        sets << QStringLiteral("mcsSldMesAtual = ?");
        binds << *atual;
    }
    // The account code is bound last, matching the single placeholder after key.condition(), whose
    // text is pasted into the statement.
    binds << conta;
    int linhas = 0;
    const bool gravou = c.grava(
        [&] {
            // With no balance to set, the statement becomes a select, so the row's existence is
            // still tested. For example, a line with both balances empty writes nothing but is
            // still refused when no row matches.
            QSqlQuery q =
                c.db.exec(QStringLiteral("%1 where %2 and rtrim(mcsCodCta) = ?")
                              .arg(sets.isEmpty() ? QStringLiteral("select 1 from MovCtaServ")
                                                  : QStringLiteral("update MovCtaServ set ") +
                                                        sets.join(QStringLiteral(", ")),
                                   key.condition()),
                          binds);
            if (sets.isEmpty())
                while (q.next()) ++linhas;
            else
                linhas = q.numRowsAffected();
        },
        l, semLinha, false);
    // A failed write, or a key and account that match no row, throws away the field messages. The
    // line reports only semLinha followed by its own text.
    if (!gravou || linhas == 0) {
        l.mensagens.clear();
        l.gravacao = semLinha + QLatin1Char('\n') + l.texto + QLatin1Char('\n');
        l.eco = false;
        return Desfecho::Rejeitada;
    }
    return Desfecho::Gravada;
}

}  // namespace vardo::importacao
