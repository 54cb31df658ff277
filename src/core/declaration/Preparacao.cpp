/*
 * Prepares an open declaration for sending. PreparaDeclaracao runs its checks in order, several of
 * them only in Contrib mode; each refusal shows its message and returns a default Preparacao. Then
 * CalculaEPreparaEscrituracoes calculates every open bookkeeping and checks the results, and it
 * may hand the declaration back to be completed. After checking the construction works, it marks
 * the declaration Preparada and rewrites its payment voucher row in one transaction. Queries whose
 * rows drive further statements are read to the end first, because the server keeps one result at
 * a time.
 */
#include "Preparacao.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "Settings.h"
#include "calc/CalculaDeclaracao.h"
#include "calc/CalculaEscrituracao.h"
#include "db/Database.h"
#include "declaration/NovaDeclaracao.h"
#include "declaration/VerificaCadastro.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "model/Reopen.h"
#include "print/DataVencimento.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vardo {

// ClosingError shows this text followed by the engine's own text when a database error has no
// wording of its own.
const char* const kErroEncerramento =
    "Ocorreu um erro durante o encerramento da declaração. Reinicialize seu computador e tente "
    "novamente. Se o erro persistir, entre em contato com o setor de atendimento da Prefeitura "
    "para solucionar este problema:";

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A lock held by another program, a full disk and the like get their own
// words; only what the user cannot act on gets the closing error.
QString ClosingError(const Database& db, const DbError& e) {
    // DatabaseProblem is given the database name; a non-empty answer is shown alone, without the
    // closing error.
    const QString problem = DatabaseProblem(e, db.params().databaseName);
    if (!problem.isEmpty()) return problem;
    return QString::fromUtf8(kErroEncerramento) + kCrLf + kCrLf + e.engineText();
}

// A fixed-width code as the user typed it: the engine's padding dropped, the
// blanks in front kept (they are what makes two codes look alike).
QString AsTyped(const QVariant& v) {
    // Unlike the account clean-up, this drops padding on every engine: "  12  " shows as "  12".
    QString s = v.toString();
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

QString TypeDescription(int tipoEsc) {
    // TypeByCode turns the bookkeeping code into the index that Escrit takes.
    return QString::fromUtf8(Escrit(TypeByCode(tipoEsc)).description);
}

QString Framed(int tipoEsc, const QString& detail) {
    // The header names the bookkeeping by its description; callers pass the detail with or without
    // a leading " - ".
    return QStringLiteral("Foram encontrados os seguintes erros na escrituração \"%1\":")
               .arg(TypeDescription(tipoEsc)) +
           kCrLf + QStringLiteral("\n") + detail;
}

QString DataProblem(const Settings& settings, const QString& part) {
    // part finishes "por problemas ...", for example "no Quadro Societário".
    return QStringLiteral("Não foi possível preparar a declaração por problemas ") + part +
           QStringLiteral(".") + kCrLf + kCrLf +
           QStringLiteral(
               "Faça uma CÓPIA COMPACTADA do conteúdo dos diretórios Dados e envie para ") +
           settings.supportEmail + QStringLiteral(" relatando o problema.") + kCrLf + kCrLf +
           QStringLiteral(
               "Não faça nenhuma digitação no programa ou envio de declaração até receber nova "
               "versão de sua base de dados.");
}

QString SupportFooter(const Settings& settings) {
    return QStringLiteral("\r\rEm caso de dúvidas, ligue para ") + settings.supportPhone +
           QStringLiteral("\r");
}

// The query is taken by value and read to the end, and its first column is joined with ", ": works
// 2 and 5 give "2, 5". Empty means no row, which callers take as nothing to report.
QString Numbers(QSqlQuery q) {
    QStringList n;
    while (q.next()) n << q.value(0).toString();
    return n.join(QStringLiteral(", "));
}

}  // namespace

void CheckDeclarationOpen(Database& db, const DeclarationKey& key) {
    // Rows are ordered by type and work, and the first row's state stands for the whole
    // declaration.
    QSqlQuery q = db.exec(
        QStringLiteral("select escSituacao from Escrit where %1 order by escTipoEsc, escNumSubDecl")
            .arg(key.condition()));
    // No Escrit row at all means the declaration does not exist.
    if (!q.next())
        Rejeitar(
            QStringLiteral("Declaração não encontrada: inscrição %1, competência %2, sequência %3.")
                .arg(FormatFloat(QStringLiteral("000000'-'0'-'0"), key.inscMun))
                .arg(key.compet)
                .arg(key.seq));
    if (q.value(0).toString().trimmed() != Situacao::Aberta)
        Rejeitar(QStringLiteral(
            "A declaração não está aberta; somente declarações abertas são preparadas."));
}

bool CheckBookkeepingsPresent(Database& db, Interaction& ui, const DeclarationKey& key) {
    QStringList flags;
    // Twenty flag columns for Escrit(1) to Escrit(20), then ctrEscSocProf as the 21st column
    // (index 20).
    for (int i = 1; i <= 20; ++i) flags << QLatin1String(Escrit(i).flagColumn);
    QSqlQuery reg = db.exec(QStringLiteral("select %1, ctrEscSocProf from CadContrib where "
                                           "ctrInscMun = %2")
                                .arg(flags.join(QStringLiteral(", ")))
                                .arg(key.inscMun));
    // A declarant without a register row has nothing to compare against and passes.
    if (!reg.next()) return true;
    // Read before the next statement: the server keeps one result at a time.
    QVariantList flagValues;
    for (int i = 0; i <= 20; ++i) flagValues << reg.value(i);
    reg.finish();
    QSqlQuery present =
        db.exec(QStringLiteral("select distinct escTipoEsc from Escrit where ") + key.condition());
    std::vector<int> types;
    while (present.next()) types.push_back(present.value(0).toInt());
    for (int i = 1; i <= 20; ++i) {
        // Only flags set to "V" require a type; the first missing one is reported and ends the
        // check.
        if (flagValues[i - 1].toString().trimmed() != QLatin1String("V")) continue;
        const int code = Escrit(i).code;
        if (std::find(types.begin(), types.end(), code) != types.end()) continue;
        ui.error(QStringLiteral(
                     "Este Declarante possui uma escrituração do tipo %1 selecionada em seu "
                     "cadastro, a qual não foi incluida nesta declaração. Para fechar esta "
                     "declaração inclua a escrituração pendente, mesmo que esta não tenha "
                     "movimentos, ou desmarque-a da pasta informações no cadastro de declarante.")
                     .arg(QString::fromUtf8(Escrit(i).description)));
        return false;
    }
    // A rectifying declaration of a declarant whose ctrEscSocProf is "V" is refused with one
    // partner or none: a count of 1 gives false.
    if (IsRectifying(key.seq) && flagValues[20].toString().trimmed() == QLatin1String("V") &&
        db.count(QStringLiteral("select count(*) from IdProf where %1 and escTipoEsc = %2 and "
                                "prfSocio = 'V'")
                     .arg(key.condition())
                     .arg(TipoEsc::SocProf)) <= 1) {
        ui.error(
            QStringLiteral("Verifique o cadastro de profissionais. No mínimo dois "
                           "profissionais deverão estar registrados como sócios."));
        return false;
    }
    return true;
}

bool CheckDuplicateAccounts(Database& db, Interaction& ui, const Settings& settings,
                            const DeclarationKey& key) {
    const QString registration = QString::number(key.inscMun);
    QString lines;
    // Codes are compared trimmed on both sides, so "12" and " 12" are duplicates. The ordering
    // keeps each group together, and each code is shown as typed.
    QSqlQuery chart = db.exec(
        QStringLiteral("select c.ctaCod, c.ctaDesc from CtaServ c where c.ctrInscMun = %1 and "
                       "(select count(*) from CtaServ d where d.ctrInscMun = c.ctrInscMun and "
                       "trim(d.ctaCod) = trim(c.ctaCod)) > 1 order by trim(c.ctaCod), c.ctaCod")
            .arg(key.inscMun));
    while (chart.next())
        lines += QStringLiteral("\r Inscrição: ") + registration + QStringLiteral("    Conta: ") +
                 AsTyped(chart.value(0)) + QStringLiteral(" - ") + chart.value(1).toString();
    // A chart with duplicates is reported on its own. The movements are examined only when the
    // chart has none, and lines is still empty then.
    if (!lines.isEmpty()) {
        ui.warn(QStringLiteral(
                    "Seu PLANO DE CONTAS contém códigos de contas repetidos. Verifique seu PLANO "
                    "DE CONTAS, apague e corrija as contas listadas abaixo, para que sua "
                    "declaração possa ser preparada e enviada:\r") +
                lines + SupportFooter(settings));
        return false;
    }
    // Only this declaration's movements are examined, compared the same trimmed way.
    QSqlQuery moved = db.exec(
        QStringLiteral("select m.dcmCompet, m.mcsCodCta, m.mcsNomeConta from MovCtaServ m where "
                       "%1 and (select count(*) from MovCtaServ n where %2 and trim(n.mcsCodCta) "
                       "= trim(m.mcsCodCta)) > 1 order by m.dcmCompet, m.dcmSeq, m.mcsCodCta")
            .arg(key.condition(QStringLiteral("m.")), key.condition(QStringLiteral("n."))));
    while (moved.next())
        lines += QStringLiteral("\r Inscrição:   ") + registration +
                 QStringLiteral("    Competência: ") + moved.value(0).toString() +
                 QStringLiteral("    Conta:       ") + AsTyped(moved.value(1)) +
                 QStringLiteral(" - ") + moved.value(2).toString();
    if (!lines.isEmpty()) {
        ui.warn(QStringLiteral(
                    "Na movimentação de contas desta declaração existem contas com códigos "
                    "repetidos. Para que sua declaração possa ser preparada para o envio, devem "
                    "ser excluídas as contas repetidas, mantendo apenas a conta/saldo que estiver "
                    "correta:\r") +
                lines + SupportFooter(settings));
        return false;
    }
    return true;
}

bool CheckAccountTexts(Database& db, const DeclarationKey& key) {
    // Passing the declaration means its movement rows are checked as well as the chart.
    return PlanoDeContasLimpo(db, key.inscMun, &key);
}

bool CheckConstructionWorks(Database& db, Interaction& ui, const DeclarationKey& key) {
    try {
        // The three checks run in order, and the first one that finds works stops with its list.
        const QString works = Numbers(db.exec(
            QStringLiteral("select escNumSubDecl from CCivObra where %1 and obrQualif is null "
                           "order by escNumSubDecl")
                .arg(key.condition())));
        if (!works.isEmpty()) {
            ui.error(QStringLiteral(
                         "Não foi informada a Qualificação do Declarante para a(s) Obra(s): ") +
                     works + QStringLiteral("."));
            return false;
        }
        // Finds works whose obrQualif is 2 and that have materials rows in ServTom.
        const QString materials = Numbers(db.exec(
            QStringLiteral(
                "select o.escNumSubDecl from CCivObra o join ServTom t on t.ctrInscMun = "
                "o.ctrInscMun and t.dcmCompet = o.dcmCompet and t.dcmSeq = o.dcmSeq and "
                "t.escTipoEsc = o.escTipoEsc and t.escNumSubDecl = o.escNumSubDecl where %1 and "
                "o.obrQualif = 2 and t.svtTipoReg = '%2' order by o.escNumSubDecl")
                .arg(key.condition(QStringLiteral("o.")))
                .arg(TipoRegTom::Materiais)));
        if (!materials.isEmpty()) {
            ui.error(QStringLiteral(
                         "Não são permitidas deduções de materiais para o Administrador da obra. "
                         "\rDevem ser excluídas as deduções de materiais da(s) obra(s): ") +
                     materials + QStringLiteral("."));
            return false;
        }
        // Every unit of the declaration counts, whichever line it was opened from:
        // units exist only for construction works.
        const QString units = Numbers(db.exec(
            QStringLiteral("select distinct escNumSubDecl from UnidAlien where %1 and "
                           "(coalesce(ualValVenda, 0) = 0 or coalesce(ualFracIdeal, 0) = 0) "
                           "order by escNumSubDecl")
                .arg(key.condition())));
        if (!units.isEmpty()) {
            ui.error(QStringLiteral("Todas as unidades devem ter valor de venda e fração ideal "
                                    "para efetuar o fechamento desta(s) obra(s): ") +
                     units + QStringLiteral("."));
            return false;
        }
        return true;
    } catch (const DbError&) {
        return false;
    }
}

namespace {

// One work of the declaration: false stops the preparation (its message was
// shown). A work that moved nothing of what its role calls for joins `idle`.
bool CheckWork(Database& db, Interaction& ui, const BookkeepingKey& work, const QSqlRecord& row,
               QStringList& idle) {
    // A null obrQualif reads as 0.
    const int q = row.value(QStringLiteral("obrQualif")).toInt();
    // Counts rows of this work in the given table that have the given kind.
    const auto has = [&](const char* table, const char* kind, const char* value) {
        return db.count(QStringLiteral("select count(*) from %1 where %2 and %3 = '%4'")
                            .arg(QLatin1String(table), work.condition(), QLatin1String(kind),
                                 QLatin1String(value))) > 0;
    };
    const bool s = has("ServTom", "svtTipoReg", "S");
    const bool m = has("ServTom", "svtTipoReg", "M");
    const bool withoutMovement =
        row.value(QStringLiteral("escSemMovimento")).toString().trimmed() == QLatin1String("V");
    // Work 0 and works marked without movement are never listed as idle.
    const bool listed = work.subDecl >= 1 && !withoutMovement;
    // Works with obrQualif 4 need S and M rows only; all others also need a ServPrest "P" row.
    if (q == 4) {
        // The idle entry is added before the field check, so a work refused below still appears in
        // the warning the caller shows.
        if (listed && (!s || !m)) idle << QString::number(work.subDecl);
        const auto present = [&](const char* c) { return !row.value(QLatin1String(c)).isNull(); };
        const auto nonZero = [&](const char* c) {
            return present(c) && row.value(QLatin1String(c)).toDouble() != 0;
        };
        // Both dates must be present and all four values present and not zero; a null and a 0 fail
        // alike.
        if (!present("obrDtInicio") || !present("obrDtFim") || !nonZero("obrValOrcObra") ||
            !nonZero("obrValCUBPond") || !nonZero("obrValCUBMes") || !nonZero("obrQuotaTerr")) {
            ui.error(QStringLiteral(
                "Os campos Valor Orçado, Valor do CUB Ponderado, Cota Terreno, Valor do CUB no "
                "mês, Data de inicio da obra e Data final da obra não foram preenchidos "
                "corretamente."));
            return false;
        }
    } else if (listed && (!has("ServPrest", "svpTipoReg", "P") || !s || !m)) {
        idle << QString::number(work.subDecl);
    }
    return true;
}

void WarnIdleWorks(Interaction& ui, QStringList& idle) {
    if (!idle.isEmpty())
        ui.warn(QStringLiteral("Não consta movimento de Serviços Prestados ou Dedução de "
                               "Subempreitada ou Deduções de Materiais na(s) obra(s): %1.")
                    .arg(idle.join(QStringLiteral(", "))));
    // The list is cleared so a later call does not warn about the same works again.
    idle.clear();
}

const char* const kSemTomados = "Você não declarou Serviços Tomados. Clique OK para prosseguir!!";
const char* const kSemPrestados =
    "Você não declarou Serviços Prestados. Clique OK para prosseguir!!";

void Notices(Database& db, Interaction& ui, const BookkeepingKey& k) {
    const auto none = [&](const char* table) {
        return db.count(QStringLiteral("select count(*) from %1 where %2")
                            .arg(QLatin1String(table), k.condition())) == 0;
    };
    const auto notice = [&](const char* text) {
        ui.inform(QStringLiteral("VERIFICAÇÃO DE APOIO AO CONTRIBUINTE") + kCrLf +
                  QString::fromUtf8(text));
    };
    // The expected tables depend on the type: Taxi needs only services provided; CCiv, Estimativa
    // and NFSE need none; types not named here need both.
    switch (k.tipoEsc) {
        case TipoEsc::STNaoPrest:
        case TipoEsc::AdmMun:
        case TipoEsc::RegEsp:
        case TipoEsc::Isento:
            if (none("ServTom")) notice(kSemTomados);
            break;
        case TipoEsc::Taxi:
            if (none("ServPrest")) notice(kSemPrestados);
            break;
        case TipoEsc::CCiv:
        case TipoEsc::Estimativa:
        case TipoEsc::NFSE:
            break;
        default:
            if (none("ServTom")) notice(kSemTomados);
            if (none("ServPrest")) notice(kSemPrestados);
    }
}

// The checks of an open bookkeeping after its calculation; the refusal's text, or empty.
QString CheckCalculated(Database& db, const BookkeepingKey& k) {
    switch (k.tipoEsc) {
        case TipoEsc::SocProf:
            // After calculation, fewer than two IdProf rows, for example a single partner, are
            // refused.
            if (db.count(QStringLiteral("select count(*) from IdProf where ") + k.condition()) < 2)
                return Framed(
                    TipoEsc::SocProf,
                    QStringLiteral(" - A sociedade de profissionais deve conter no mínimo "
                                   "dois sócios ou profissionais relacionados."));
            break;
        case TipoEsc::RegEsp:
            // Any account whose previous balance exceeds the current one, such as 500 then 400, is
            // refused.
            if (db.count(
                    QStringLiteral("select count(*) from MovCtaServ where %1 and mcsSldMesAnt > "
                                   "mcsSldMesAtual")
                        .arg(k.condition())) > 0)
                return QStringLiteral(
                    "Saldo das contas de serviço não pode ser negativo. Verifique se você digitou "
                    "corretamente o saldo do mês atual ou se não houve um ajuste de saldo das "
                    "contas "
                    "de receita em relação ao mês anterior.");
            break;
        case TipoEsc::MicEmp: {
            QSqlQuery q =
                db.exec(QStringLiteral("select dcmDesenqME, dcmDtDesenqME, dcmMotDesenqME, "
                                       "dcmAliqME from DclMensal where ") +
                        k.declaration().condition());
            // Applies only when the desenquadramento flag is "V": the date, reason and rate must
            // be present, and the reason and rate not zero. A missing DclMensal row passes.
            if (q.next() && q.value(0).toString().trimmed() == QLatin1String("V") &&
                (q.value(1).isNull() || q.value(2).isNull() || q.value(3).isNull() ||
                 q.value(2).toDouble() == 0 || q.value(3).toDouble() == 0))
                return Framed(
                    TipoEsc::MicEmp,
                    QStringLiteral("- campos \"Data de desenquadramento\", \"Alíquota\" e "
                                   "\"Motivo do desenquadramento\" são obrigatórios"));
            break;
        }
        case TipoEsc::Estimativa: {
            QSqlQuery q =
                db.exec(QStringLiteral("select escValRecEst, escAliqEst from Escrit where ") +
                        k.condition());
            // A missing Escrit row, or either value null, is refused.
            if (!q.next() || q.value(0).isNull() || q.value(1).isNull())
                return QStringLiteral(
                    "Valor Estimado e/ou Alíquota devem ser informados para escrituração  'Regime "
                    "de "
                    "Estimativa'.");
            // Halves go to the even neighbour, so a rate of 0,5 % counts as none.
            if (std::nearbyint(q.value(1).toDouble()) == 0)
                return QStringLiteral(
                    "Alíquota deve ser maior que 0% para  'Regime de Estimativa'.");
            break;
        }
        default:
            break;
    }
    return {};
}

}  // namespace

Preparacao CalculaEPreparaEscrituracoes(Database& db, Interaction& ui, const DeclarationKey& key) {
    using R = Preparacao::Resultado;
    Preparacao result;
    // Both lambdas show the message, set the outcome and return a copy of result.
    const auto stop = [&](const QString& message) {
        ui.error(message);
        result.resultado = R::Recusada;
        return result;
    };
    const auto failed = [&](const DbError& e) {
        ui.error(ClosingError(db, e));
        result.resultado = R::Falhou;
        return result;
    };
    try {
        std::vector<std::pair<BookkeepingKey, QString>> open;  // key, escSemMovimento
        {
            // Only open bookkeepings are taken, read to the end before the calculation runs
            // statements of its own.
            QSqlQuery q = db.exec(
                QStringLiteral("select escTipoEsc, escNumSubDecl, escSemMovimento from Escrit "
                               "where escSituacao = '%2' and %1 order by escTipoEsc, escNumSubDecl")
                    .arg(key.condition())
                    .arg(Situacao::Aberta));
            while (q.next())
                open.push_back(
                    {{key.inscMun, key.compet, key.seq, q.value(0).toInt(), q.value(1).toInt()},
                     q.value(2).toString().trimmed()});
        }
        bool nfse = false, other = false;
        // The conditional picks the flag to set: nfse for an NFSE bookkeeping, other for any other
        // type.
        for (const auto& [k, semMov] : open) (k.tipoEsc == TipoEsc::NFSE ? nfse : other) = true;

        for (const auto& [k, semMov] : open) {
            // Only "F" counts as moved; any other value, empty included, skips the notices and the
            // post-calculation checks.
            const bool moved = semMov == QLatin1String("F");
            if (moved) Notices(db, ui, k);
            // An NFSE bookkeeping needs NFSE rows in the declaration, whether it moved or not.
            if (k.tipoEsc == TipoEsc::NFSE &&
                db.count(QStringLiteral("select count(*) from NFSE where %1 and escTipoEsc = %2")
                             .arg(key.condition())
                             .arg(TipoEsc::NFSE)) == 0)
                return stop(Framed(TipoEsc::NFSE,
                                   QStringLiteral(" - Os valores de NFSE devem ser atualizados a "
                                                  "partir do banco da Nota")));
            // These three types need the UFM value before they are calculated; its detail fills
            // the refusal.
            if (moved && (k.tipoEsc == TipoEsc::SocProf || k.tipoEsc == TipoEsc::Taxi ||
                          k.tipoEsc == TipoEsc::EscrContSN)) {
                QString detail;
                if (!FetchUfmValue(db, key, &detail)) return stop(Framed(k.tipoEsc, detail));
            }
            // The declaration is recalculated after each bookkeeping, so its totals are up to date
            // before that bookkeeping's checks.
            CalculaEscrituracao(db, k);
            CalculaDeclaracao(db, ui, key);
            if (moved)
                if (const QString refusal = CheckCalculated(db, k); !refusal.isEmpty())
                    return stop(refusal);
        }
        // Once, on the final figures, rather than after each bookkeeping.
        if (!open.empty()) WarnRectifyingEffect(db, ui, key);

        // This applies only when NFSE is the sole type; Yes hands the declaration back to be
        // completed, with nothing marked.
        if (nfse && !other &&
            ui.confirm(
                QStringLiteral(
                    "Se você é sociedade de profissionais, escritório de serviços contábeis do "
                    "Simples Nacional ou possui regime de estimativa, deverá editar o cadastro "
                    "incluindo este tipo de escrituração, conforme o caso, mesmo que tenha emitido "
                    "NFSE. Deseja complementar sua declaração?"),
                Interaction::Buttons::YesNoWarning)) {
            result.resultado = R::Complementar;
            return result;
        }
        // Without NFSE the other question is asked; when NFSE sits alongside other types, neither
        // question is asked.
        if (!nfse &&
            ui.confirm(QStringLiteral(
                           "Se você emitiu ou recebeu NFSE emitida por prestador de serviço de "
                           "Quelmar, não "
                           "se esqueça de editar o cadastro incluindo o tipo de escrituração "
                           "\"NFSe - Nota "
                           "Fiscal de Serviços Eletrônica\" antes de incluir a declaração. Deseja "
                           "complementar sua declaração?"),
                       Interaction::Buttons::YesNoWarning)) {
            result.resultado = R::Complementar;
            return result;
        }

        // A false answer returns result without setting its outcome, and nothing is marked
        // prepared.
        if (!ConstructionHousekeeping(db, key)) return result;

        QStringList idle;
        {
            QSqlQuery works = db.exec(
                QStringLiteral("select o.escNumSubDecl, o.obrQualif, o.obrDtInicio, o.obrDtFim, "
                               "o.obrValOrcObra, o.obrValCUBPond, o.obrValCUBMes, o.obrQuotaTerr, "
                               "e.escSemMovimento from CCivObra o join Escrit e on e.ctrInscMun "
                               "= o.ctrInscMun and e.dcmCompet = o.dcmCompet and e.dcmSeq = "
                               "o.dcmSeq and e.escTipoEsc = o.escTipoEsc and e.escNumSubDecl = "
                               "o.escNumSubDecl where %1 order by o.escNumSubDecl")
                    .arg(key.condition(QStringLiteral("o."))));
            // Read first: the checks run statements of their own.
            std::vector<QSqlRecord> rows;
            while (works.next()) rows.push_back(works.record());
            // The rows are read to the end first, because CheckWork runs counting statements of
            // its own.
            works.finish();
            for (const QSqlRecord& row : rows) {
                const BookkeepingKey work{key.inscMun, key.compet, key.seq, TipoEsc::CCiv,
                                          row.value(0).toInt()};
                if (!CheckWork(db, ui, work, row, idle)) {
                    // The idle works found before the refusal are still warned about.
                    WarnIdleWorks(ui, idle);
                    return result;
                }
            }
        }
        WarnIdleWorks(ui, idle);
    } catch (const Rejection& r) {
        // A Rejection, including one raised during the calculation, ends as a refusal; a DbError
        // ends as a failure with ClosingError's text.
        return stop(r.message());
    } catch (const DbError& e) {
        return failed(e);
    }

    // The state change and the voucher row: all of it or nothing.
    try {
        // A throw anywhere below skips the commit, so the state changes and the voucher row are
        // stored together or not at all.
        Transaction tx(db);
        // Every bookkeeping of the declaration goes to Preparada, not only the open ones read
        // above.
        db.exec(QStringLiteral("update Escrit set escSituacao = '%1' where %2")
                    .arg(Situacao::Preparada, key.condition()));
        db.exec(QStringLiteral("update DclMensal set dcmSituacao = '%1' where %2")
                    .arg(Situacao::Preparada, key.condition()));
        QSqlQuery q = db.exec(
            QStringLiteral("select coalesce(dcmImpComp, 0), coalesce(dcmValRecOutGuias, 0), "
                           "(select coalesce(sum(escTotRec), 0) from Escrit where %1), (select "
                           "coalesce(sum(escValRecBruta), 0) from Escrit where %1), (select "
                           "coalesce(sum(escImpRespProp), 0) from Escrit where %1) from DclMensal "
                           "where %1")
                .arg(key.condition()));
        // A missing DclMensal row is thrown as a DbError, so the updates above stay uncommitted.
        if (!q.next())
            throw DbError(QStringLiteral("DclMensal"),
                          QStringLiteral("A declaração não foi encontrada."));
        // Tax collected, less compensated tax and tax paid by other vouchers: 300 − 50 − 30 gives
        // 220.
        const double amount = q.value(2).toDouble() - q.value(0).toDouble() - q.value(1).toDouble();
        // The figures are whole cents; the difference is taken back to them.
        result.gpgImpTot = amount > 0 ? std::round(amount * 100) / 100 : 0;
        // Earlier voucher rows of the declaration are dropped, so only the new one remains.
        db.exec(QStringLiteral("delete from GuiaPag where ") + key.condition());
        // A new voucher row is not printed yet ("F"); the authority reads the
        // flag in the package, where an empty field is no value of it.
        db.exec(QStringLiteral("insert into GuiaPag (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                               "escNumSubDecl, gpgImpressa, gpgRecBruta, gpgAliq, gpgValImp, "
                               "gpgImpTot, gpgDtVenc) values (%1, %2, %3, 0, 0, 'F', ?, 0, ?, ?, "
                               "?)")
                    .arg(key.inscMun)
                    .arg(key.compet)
                    .arg(key.seq),
                {q.value(3), q.value(4), result.gpgImpTot,
                 QDateTime(DataVencimento(key.compet), QTime(0, 0))});
        tx.commit();
    } catch (const DbError& e) {
        return failed(e);
    }
    // Reached only after the transaction has committed.
    result.resultado = R::Preparada;
    return result;
}

Preparacao PreparaDeclaracao(const ContextoPreparacao& ctx, const DeclarationKey& key) {
    Database& db = ctx.db;
    Interaction& ui = ctx.ui;
    // Only Contrib mode runs the duplicate check and the data steps below that depend on it.
    const bool contrib = ctx.mode == OperatingMode::Contrib;
    // This object lives until the function returns, which includes the calculation in the return
    // statement.
    PreparationScope preparing;
    // Every refusal in this function returns this default-constructed Preparacao.
    Preparacao refused;
    const auto stop = [&](const QString& message) {
        ui.error(message);
        return refused;
    };
    try {
        CheckDeclarationOpen(db, key);
        // A true answer from VerifyRegister stops the preparation.
        if (VerifyRegister(db, ui, key.inscMun)) return refused;
        if (!CheckBookkeepingsPresent(db, ui, key)) return refused;
        if (contrib && !CheckDuplicateAccounts(db, ui, ctx.settings, key)) return refused;
        if (contrib) CleanTakerNames(db);
        // Texts with line breaks or apostrophes are not fixed here; the person is sent to the
        // account clean-up tool instead.
        if (!CheckAccountTexts(db, key)) {
            ui.inform(QStringLiteral("A inscrição apresenta problemas no plano de contas") +
                      QStringLiteral("\n") + QStringLiteral("Execute a função ") +
                      QStringLiteral("'Ferramentas / Organizar Contas de Receita'") +
                      QStringLiteral(" antes de preparar a declaração"));
            return refused;
        }
        if (contrib && !CleanPartnerNames(db))
            return stop(DataProblem(ctx.settings, QStringLiteral("no Quadro Societário")));
        if (contrib) CleanProfessionalNames(db, key);
        if (contrib && !RemoveBlankVehicles(db, key))
            return stop(DataProblem(ctx.settings, QStringLiteral("na relação de Veiculos")));
        if (contrib) DeduplicateDocumentSeries(db, key.inscMun);

        // With a current bookkeeping, only that one is examined; otherwise the declaration's open
        // bookkeepings are.
        const QString negative =
            ctx.current
                ? ctx.current->condition()
                : key.condition() + QStringLiteral(" and escSituacao = '%1'").arg(Situacao::Aberta);
        if (db.count(QStringLiteral("select count(*) from Escrit where %1 and (escTotRec < 0 or "
                                    "escSubTotARec < 0)")
                         .arg(negative)) > 0)
            return stop(
                QStringLiteral("O valor total a recolher jamais poderá ser negativo; "
                               "verifique seus lançamentos."));
        CheckProEsporteLimit(db, key);
        // Finds ordinary, non-cancelled, non-NFSE services whose rate is null or 0.
        if (db.count(QStringLiteral("select count(*) from ServPrest where %1 and svpTipoReg = "
                                    "'%2' and svpDocCanc = 'N' and escTipoEsc <> %3 and "
                                    "coalesce(svpImpAliq, 0) = 0")
                         .arg(key.condition())
                         .arg(TipoRegPrest::Ordinario)
                         .arg(TipoEsc::NFSE)) > 0)
            return stop(
                QStringLiteral("Existem serviços prestados cuja alíquota não foi informada"));
        if (db.count(QStringLiteral("select count(*) from ServPrest where %1 and escTipoEsc = %2 "
                                    "and svpTipoReg = '%3' and svpRedBaseCalc is null")
                         .arg(key.condition())
                         .arg(TipoEsc::RBRedBC)
                         .arg(TipoRegPrest::Ordinario)) > 0)
            return stop(QStringLiteral(
                "Existem serviços prestados cuja redução de base de cálculo não foi informada."));
        if (db.count(QStringLiteral("select count(*) from MovCtaServ where %1 and mcsAliq is null")
                         .arg(key.condition())) > 0)
            return stop(QStringLiteral(
                "Existem movimentos de contas de serviços cuja alíquota não foi informada"));
        // A false answer has already shown its message, or none when the database failed.
        if (!CheckConstructionWorks(db, ui, key)) return refused;
    } catch (const Rejection& r) {
        return stop(r.message());
    } catch (const DbError& e) {
        // Unlike in the calculation, a database failure here counts as a refusal, though it shows
        // the same text.
        return stop(ClosingError(db, e));
    }
    // The calculation runs only after every check above has passed.
    return CalculaEPreparaEscrituracoes(db, ui, key);
}

}  // namespace vardo
