/*
 * Reads what the declaration windows list and show for one declarant: monthly bookkeepings grouped
 * by competence, type, sequence and state, annual declarations, estimate requests, and takers and
 * providers. Stored codes become display text through the list cache and the bookkeeping type
 * descriptions. The functions share no state; each takes the Database, plus the ListCache where
 * codes need names, and runs its own queries. OpenDeclarationLine runs when a line is opened: it
 * finds the first sub-declaration and the highest document numbers, then checks the rate and UFM
 * reference data. It writes the month's UFM into the declaration where the value is zero or, for a
 * declaration that may still change, different.
 */
#include "DeclarationList.h"

#include "Interaction.h"
#include "db/Database.h"
#include "db/ListCache.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "rules/Competencia.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/Validacoes.h"

#include <set>

namespace vardo {

const char* const kProgramVersion = "13.00.00";

// compet is yyyymm. A month part of 0 (for example 202400 % 100 == 0) gives empty text instead of
// a month name.
QString DeclarationLine::competenciaText() const {
    return compet % 100 == 0 ? QString() : CompetPorExtenso(compet);
}
QString DeclarationLine::tipoEscritText() const {
    return QString::fromUtf8(Escrit(TypeByCode(tipoEsc)).description);
}
QString DeclarationLine::tipoDeclaracaoText() const {
    return SequenceText(seq);
}
QString DeclarationLine::situacaoText() const {
    return StateText(sit);
}
// sentAt is null when no receipt row joined, because max(rcbDtHrRec) over nothing is null, so the
// column stays empty.
QString DeclarationLine::sentAtText() const {
    return sentAt.isValid() ? sentAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

// A declarant missing from CadContrib still shows its formatted number; the name and CNPJ/CPF
// parts are then empty.
QString LoadDeclarantHeading(Database& db, int inscMun) {
    QSqlQuery q =
        db.exec(QStringLiteral("select ctrNome, ctrCNPJCPF from CadContrib where ctrInscMun = %1")
                    .arg(inscMun));
    const bool found = q.next();
    return QStringLiteral("%1   %2   %3")
        .arg(FormatFloat(QStringLiteral("000000'-'0'-'0"), inscMun),
             found ? q.value(0).toString().trimmed() : QString(),
             found ? CNPJCPFGetText(q.value(1)) : QString());
}

EntryHeading LoadEntryHeading(Database& db, const DeclarationLine& line, int subDecl) {
    EntryHeading h;
    h.declarant =
        LoadDeclarantHeading(db, line.inscMun) + QStringLiteral("   ") + line.competenciaText();
    // Only a construction-work bookkeeping gets a work line; every other type returns with work
    // empty.
    if (line.tipoEsc != TipoEsc::CCiv) return h;
    QSqlQuery w = db.exec(
        QStringLiteral("select obrEnd, obrMatricula from CCivObra where ") +
        BookkeepingKey{line.inscMun, line.compet, line.seq, TipoEsc::CCiv, subDecl}.condition());
    // With no CCivObra row for that sub-declaration, work stays empty.
    if (w.next())
        h.work = QStringLiteral("Seq: %1   Endereço: %2   Id: %3")
                     .arg(subDecl)
                     .arg(w.value(0).toString().trimmed(), w.value(1).toString().trimmed());
    return h;
}

std::vector<AnnualLine> LoadAnnualLines(Database& db, const ListCache& lists, int inscMun) {
    QStringList codes, texts;
    // codes and texts are parallel lists: the index of a stored code in codes picks its text in
    // texts.
    lists.GetList(QStringLiteral("DCAFINALID"), &codes, &texts);
    std::vector<AnnualLine> out;
    QSqlQuery q = db.exec(QStringLiteral("select dcaAnoBase, dcaSeq, dcaSituacao, dcaFinalidade "
                                         "from DclAnual where ctrInscMun = %1 order by "
                                         "dcaAnoBase desc, dcaSeq desc")
                              .arg(inscMun));
    while (q.next()) {
        // The purpose is chosen on the declaration's page: none yet, none shown.
        const int i = q.value(3).isNull() ? -1 : int(codes.indexOf(q.value(3).toString()));
        // A code the list does not have gets index -1 and shows as empty, the same as a null
        // purpose.
        out.push_back({q.value(0).toInt(), i >= 0 ? texts[i] : QString(),
                       StateText(q.value(2).toString().trimmed()), q.value(1).toInt()});
    }
    return out;
}

QStringList LoadEstimateRequests(Database& db, const ListCache& lists, int inscMun) {
    QStringList codes, texts, out;
    lists.GetList(QStringLiteral("ATIVIDADEREGEST"), &codes, &texts);
    QSqlQuery q = db.exec(
        QStringLiteral("select pdeTipoAtiv from PedEst where ctrInscMun = %1 order by pdeTipoAtiv")
            .arg(inscMun));
    while (q.next()) {
        const QString code = q.value(0).toString().trimmed();
        const int i = int(codes.indexOf(code));
        // An activity the list lacks is shown by its trimmed code, for example "X" stays "X".
        out << (i >= 0 ? texts[i] : code);
    }
    return out;
}

std::vector<DeclarationLine> LoadDeclarationLines(Database& db, int inscMun) {
    std::vector<DeclarationLine> out;
    // min(escNumSubDecl) makes each group open at its first sub-declaration. The left outer join
    // keeps unsent declarations with a null time, and max takes the latest receipt. Receipts are
    // matched on competence and sequence only, so every type of one declaration shows the same
    // sent time.
    QSqlQuery q = db.exec(
        QStringLiteral(
            "select e.ctrInscMun, e.dcmCompet, e.dcmSeq, e.escTipoEsc, min(e.escNumSubDecl), "
            "e.escSituacao, max(r.rcbDtHrRec) from Escrit e left outer join Recibo r on "
            "r.ctrInscMun = e.ctrInscMun and r.rcbCompet = e.dcmCompet and r.rcbDclSeq = "
            "e.dcmSeq where e.ctrInscMun = %1 group by e.ctrInscMun, e.dcmCompet, e.escTipoEsc, "
            "e.dcmSeq, e.escSituacao order by e.dcmCompet desc, e.escTipoEsc desc, e.dcmSeq desc")
            .arg(inscMun));
    while (q.next()) {
        DeclarationLine l;
        l.inscMun = q.value(0).toInt();
        l.compet = q.value(1).toInt();
        l.seq = q.value(2).toInt();
        l.tipoEsc = q.value(3).toInt();
        l.numSubDecl = q.value(4).toInt();
        // Only the Escrit table is read here, so every line is monthly.
        l.tipo = QStringLiteral("Mensal");
        l.sit = q.value(5).toString().trimmed();
        l.sentAt = q.value(6).toDateTime();
        out.push_back(l);
    }
    return out;
}

std::vector<DeclarantRow> LoadDeclarants(Database& db) {
    std::vector<DeclarantRow> out;
    QSqlQuery q = db.exec(QStringLiteral("select ctrInscMun, ctrCNPJCPF, ctrNome from CadContrib"));
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString()});
    return out;
}

QString BookkeepingState(Database& db, const BookkeepingKey& key) {
    return db.scalar(QStringLiteral("select escSituacao from Escrit where ") + key.condition())
        .toString()
        .trimmed();
}

QString DeclarationState(Database& db, const DeclarationKey& key) {
    // Ordering by type and sub-declaration makes the scalar read the state of the first
    // bookkeeping in that order.
    return db
        .scalar(QStringLiteral("select escSituacao from Escrit where ") + key.condition() +
                QStringLiteral(" order by escTipoEsc, escNumSubDecl"))
        .toString()
        .trimmed();
}

bool ChangeTypeAllowed(const DeclarationLine& line, bool contribMode) {
    // The command applies only in contrib mode and only to open or prepared lines.
    if (!contribMode || (line.sit != Situacao::Aberta && line.sit != Situacao::Preparada))
        return false;
    using namespace TipoEsc;
    static const std::set<int> always{RecBruta, PublProp,   Turismo, STNaoPrest, AdmMun,
                                      SocProf,  Taxi,       RegEsp,  Cupom,      CCiv,
                                      Isento,   Estimativa, RBRedBC, PlanoSau,   SalBel};
    // The types in always qualify at any competence. SuperSimples and EscrContSN qualify only from
    // 200707: 200706 is refused and 200707 is allowed.
    if (always.count(line.tipoEsc)) return true;
    return (line.tipoEsc == TipoEsc::SuperSimples || line.tipoEsc == TipoEsc::EscrContSN) &&
           line.compet >= 200707;
}

// The type's own screen list is kept in order, with three exceptions. CompImp is dropped for
// complementary sequences. VlPgOutrGuias is dropped unless the sequence is rectifying or an
// EscrContSN bookkeeping is in the rectified state. PublDedLeg is dropped for publicity after
// 200512, so a publicity bookkeeping of 200601 loses it and one of 200512 keeps it.
std::vector<int> EntryTabCodes(int tipoEsc, int seq, int compet, const QString& escSituacao) {
    std::vector<int> out;
    for (int code : Escrit(TypeByCode(tipoEsc)).screens) {
        if (code == Tela::CompImp && IsComplementary(seq)) continue;
        if (code == Tela::VlPgOutrGuias && !IsRectifying(seq) &&
            !(tipoEsc == TipoEsc::EscrContSN && escSituacao.trimmed() == Situacao::Retificada))
            continue;
        if (code == Tela::PublDedLeg && tipoEsc == TipoEsc::PublProp && compet > 200512) continue;
        out.push_back(code);
    }
    return out;
}

// Each letter is one summary line; a type not listed gives an empty string and so no lines.
QString SummaryLineKeys(int tipoEsc) {
    switch (tipoEsc) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 10:
        case 15:
        case 17:
        case 18:
            return QStringLiteral("ABCDHI");
        case 4:
        case 5:
        case 12:
        case 16:
            return QStringLiteral("IJ");
        case 6:
            return QStringLiteral("ABCDEHI");
        case 7:
        case 19:
            return QStringLiteral("AFHI");
        case 8:
            return QStringLiteral("AGHI");
        case 11:
            return QStringLiteral("ABPRSQMN");
        case 13:
            return QStringLiteral("ADHI");
        case 14:
            return QStringLiteral("LI");
        case 20:
            return QStringLiteral("HI");
        default:
            return {};
    }
}

QString WindowCaption(const QString& pageCaption, int openTipoEsc, int openSeq,
                      const QString& version) {
    QString caption = QStringLiteral("Prefeitura de Quelmar - VARDO - ") + pageCaption;
    // A type of 0 or less means nothing is open, so the caption holds only the page and the
    // version.
    if (openTipoEsc > 0) {
        caption +=
            QStringLiteral(" - ") + QString::fromUtf8(Escrit(TypeByCode(openTipoEsc)).description);
        if (IsComplementary(openSeq)) caption += QStringLiteral(" (complementar)");
        if (IsRectifying(openSeq)) caption += QStringLiteral(" (retificadora)");
    }
    return caption + QStringLiteral("  -  Versão ") + version;
}

namespace {
const char* const kUfmOutdated =
    "A tabela UFM está desatualizada. É necessário atualizar as tabelas antes de prosseguir.";
}

// The sub-declaration is found first because the three document maxima are counted within that one
// bookkeeping. The reference checks come after; each one that fails warns, sets failed and returns
// at once.
OpenedDeclaration OpenDeclarationLine(Database& db, Interaction& ui, const DeclarationLine& line) {
    OpenedDeclaration o;
    o.editable = Situacao(line.sit).Editavel();
    const QString decl = DeclarationKey{line.inscMun, line.compet, line.seq}.condition();
    // This is the lowest sub-declaration of that type in the declaration; a null result reads as
    // 0.
    o.subDecl =
        db.scalar(QStringLiteral("select min(escNumSubDecl) from Escrit where escTipoEsc = %1 and ")
                      .arg(line.tipoEsc) +
                  decl)
            .toInt();
    const QString bk = decl + QStringLiteral(" and escTipoEsc = %1 and escNumSubDecl = %2")
                                  .arg(line.tipoEsc)
                                  .arg(o.subDecl);
    // coalesce turns a table with no documents for this bookkeeping into 0.
    o.maxSvtSeqDoc =
        db.scalar(QStringLiteral("select coalesce(max(svtSeqDoc), 0) from ServTom where ") + bk)
            .toInt();
    o.maxSvpSeqDoc =
        db.scalar(QStringLiteral("select coalesce(max(svpSeqDoc), 0) from ServPrest where ") + bk)
            .toInt();
    o.maxCmpSeqDoc =
        db.scalar(QStringLiteral("select coalesce(max(cmpSeqDoc), 0) from CompImp where ") + bk)
            .toInt();

    const int t = line.tipoEsc;
    // A rate of 0 is taken as no rate in force for the competence, so opening stops.
    if ((t == TipoEsc::PublProp || t == TipoEsc::PlanoSau || t == TipoEsc::SalBel) &&
        RateInForce(db, t, line.compet) == 0) {
        ui.warn(QStringLiteral(
            "Sua tabela Aliquota está desatualizada. É necessário atualizar as tabelas antes de "
            "prosseguir."));
        o.failed = true;
        return o;
    }
    if (t == TipoEsc::SocProf || t == TipoEsc::Taxi || t == TipoEsc::EscrContSN) {
        const double stored =
            db.scalar(QStringLiteral("select coalesce(dcmValUFM, 0) from DclMensal where ") + decl)
                .toDouble();
        // The competence is split into year and month, for example 202403 becomes 2024 and 3.
        const std::optional<double> month = UFMOfMonth(db, line.compet / 100, line.compet % 100);
        if (!month) {
            ui.warn(QString::fromUtf8(kUfmOutdated));
            o.failed = true;
            return o;
        }
        // A zero value is filled in; a different one is replaced only where the
        // declaration may still change.
        const bool replace =
            stored == 0 || (*month != stored && (IsRectifying(line.seq) || o.editable));
        if (replace && *month != stored) {
            // This is reached with a closed, non-rectifying declaration only when the stored value
            // is 0. Such a declaration cannot be given a UFM, so opening fails.
            if (!o.editable && !IsRectifying(line.seq)) {
                ui.error(
                    QStringLiteral("Não é possível alterar o valor de UFM de declaração fechada."));
                o.failed = true;
                return o;
            }
            // A DbError from the update becomes a message and a failed opening instead of
            // propagating.
            try {
                db.exec(QStringLiteral("update DclMensal set dcmValUFM = ? where ") + decl,
                        {*month});
            } catch (const DbError&) {
                ui.error(QStringLiteral("Valor de UFM inválido."));
                o.failed = true;
                return o;
            }
        }
    }
    // min over the rows is null when there are no MicEmp rows, and then nothing is asked. A zero
    // in any row prompts for a value.
    if (t == TipoEsc::MicEmp) {
        const QString rows = decl + QStringLiteral(" and escTipoEsc = %1").arg(TipoEsc::MicEmp);
        const QVariant ufm = db.scalar(
            QStringLiteral("select min(coalesce(micValUFM, 0)) from OutRecMicEmp where ") + rows);
        if (!ufm.isNull() && ufm.toDouble() == 0) {
            ui.warn(QStringLiteral(
                "O valor da UFM está zerado! Não esqueça de informar o valor da UFM no mês para "
                "poder calcular o imposto da sua declaração."));
            const std::optional<QString> typed = ui.askText(QStringLiteral("Valor da UFM :"));
            // Cancel leaves the zero in place, and a negative or unreadable value is only
            // reported. In both cases opening still succeeds. A valid value is rounded with
            // ArredValor4 and written to every MicEmp row of the declaration.
            if (typed) {
                const std::optional<double> value = LerNumero(*typed);
                if (!value || *value < 0)
                    ui.error(QStringLiteral("Valor inválido."));
                else
                    db.exec(QStringLiteral("update OutRecMicEmp set micValUFM = ? where ") + rows,
                            {ArredValor4(*value)});
            }
        }
    }
    return o;
}

}  // namespace vardo

namespace vardo {

// %1 is filled with the declarant's number. Rows of type 'M' are taken whatever their ctrInscMun,
// so they come from every declarant. Kind 2, and any kind not listed, takes the default.
std::vector<TakerProviderRow> LoadTakersProviders(Database& db, int inscMun, int kind) {
    QString where;
    switch (kind) {
        case 0:
            where = QStringLiteral("(ctrInscMun = %1 and tpsTipo = 'T') or tpsTipo = 'M'");
            break;
        case 1:
            where = QStringLiteral("ctrInscMun = %1 and tpsTipo = 'P'");
            break;
        case 3:
            where = QStringLiteral("ctrInscMun = %1 and tpsTipo = 'T'");
            break;
        default:
            where = QStringLiteral("ctrInscMun = %1 or tpsTipo = 'M'");
            break;
    }
    std::vector<TakerProviderRow> out;
    QSqlQuery q =
        db.exec(QStringLiteral("select tpsInscMun, tpsCNPJCPF, tpsNome from CadTomPrest where ") +
                where.arg(inscMun) + QStringLiteral(" order by ctrInscMun, tpsSeq"));
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString()});
    return out;
}

// Kinds 1 and 3 share the providers caption; anything other than 0, 1 and 3 gets the combined one.
QString TakerProviderCaption(int kind) {
    switch (kind) {
        case 0:
            return QStringLiteral("VARDO - Seleção de Tomadores");
        case 1:
        case 3:
            return QStringLiteral("VARDO - Prestadores de Serviço");
        default:
            return QStringLiteral("VARDO - Seleção de Tomadores/Prestadores de Serviço");
    }
}

}  // namespace vardo
