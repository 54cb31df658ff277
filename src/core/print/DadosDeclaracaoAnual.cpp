/*
 * Gathers, for a list of annual declarations, everything a printed annual declaration shows.
 * LoadDadosDeclaracoesAnuais runs one query per table over all the keys at once through Rows. For
 * each key it then picks its DclAnual row, its register row and its monthly and people rows by
 * comparing (inscMun, anoBase, seq) tuples, and turns stored codes into list texts through
 * Descricao. Keys without a DclAnual row are left out, and the result follows the order of the
 * keys.
 */
#include "print/DadosDeclaracaoAnual.h"

#include "db/Database.h"
#include "db/ListCache.h"
#include "db/TableDef.h"
#include "entry/FramesAnual.h"
#include "rules/Competencia.h"
#include "rules/FieldHandlers.h"
#include "rules/Validacoes.h"

#include <QSqlQuery>

#include <map>
#include <tuple>

namespace vardo {

namespace {

using Chave = std::tuple<int, int, int>;

Chave ChaveDe(const DeclaracaoAnualKey& k) {
    return {k.inscMun, k.anoBase, k.seq};
}

Chave ChaveDe(const QVariantMap& row) {
    return {row.value(QStringLiteral("ctrInscMun")).toInt(),
            row.value(QStringLiteral("dcaAnoBase")).toInt(),
            row.value(QStringLiteral("dcaSeq")).toInt()};
}

// Every row of the table that belongs to one of the declarations, in the
// order given, keyed by the column names of its definition.
std::vector<QVariantMap> Rows(Database& db, const char* table, const QString& where,
                              const QString& order) {
    // Column names come from the table's definition, so each row map is keyed by them; FindTable
    // must know the table.
    const TableDef* def = FindTable(QLatin1String(table));
    QStringList names;
    for (const ColumnDef& c : def->columns) names << QLatin1String(c.name);
    QSqlQuery q =
        db.exec(QStringLiteral("select %1 from %2 where %3 order by %4")
                    .arg(names.join(QStringLiteral(", ")), QLatin1String(table), where, order));
    std::vector<QVariantMap> out;
    while (q.next()) {
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i) {
            QVariant v = q.value(i);
            // Text values are trimmed and blank ones become null, so padded or empty columns read
            // as missing downstream, as in Descricao and OuSenao.
            if (v.typeId() == QMetaType::QString) {
                const QString text = v.toString().trimmed();
                v = text.isEmpty() ? QVariant() : QVariant(text);
            }
            row.insert(names[i], v);
        }
        out.push_back(row);
    }
    return out;
}

// The list's text for a stored code; empty when the code is null or not listed.
QString Descricao(const ListCache& lists, const char* list, const QVariant& code) {
    if (code.isNull()) return {};
    QStringList codes, texts;
    lists.GetList(QLatin1String(list), &codes, &texts);
    // Codes are matched as integer text: a stored 3.0 or "03" both look up "3".
    const qsizetype i = codes.indexOf(QString::number(code.toInt()));
    return i < 0 ? QString() : texts.value(i);
}

QString OuSenao(const QString& text, const char* fallback) {
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

QString CarImvOcup(const QVariant& v) {
    // Null and any code other than 1, 2 or 3 give an empty text.
    switch (v.isNull() ? 0 : v.toInt()) {
        case 1:
            return QStringLiteral("Próprio");
        case 2:
            return QStringLiteral("Alugado");
        case 3:
            return QStringLiteral("Cedido");
        default:
            return {};
    }
}

std::vector<PessoaAnual> Pessoas(const std::vector<QVariantMap>& rows, const Chave& chave,
                                 const char* cpfColumn) {
    std::vector<PessoaAnual> out;
    for (const QVariantMap& r : rows)
        if (ChaveDe(r) == chave)
            out.push_back({r, FormataCNPJCPF(r.value(QLatin1String(cpfColumn)))});
    return out;
}

}  // namespace

std::vector<DadosDeclaracaoAnual> LoadDadosDeclaracoesAnuais(
    Database& db, const ListCache& lists, const std::vector<DeclaracaoAnualKey>& chaves) {
    // With no keys the where clause would be empty, so the function returns before querying.
    if (chaves.empty()) return {};
    QStringList condicoes;
    for (const DeclaracaoAnualKey& k : chaves)
        condicoes << QLatin1Char('(') + k.condition() + QLatin1Char(')');
    const QString where = condicoes.join(QStringLiteral(" or "));
    const QString porChave = QStringLiteral("ctrInscMun, dcaAnoBase, dcaSeq");
    const auto anuais = Rows(db, "DclAnual", where, porChave);
    const auto cadastros = Rows(db, "CadContribAnual", where, porChave);
    const auto meses = Rows(db, "InfEcoFin", where, porChave + QStringLiteral(", iefMes"));
    const auto socios = Rows(db, "QuadSocAnual", where, porChave + QStringLiteral(", qscCNPJCPF"));
    const auto representantes =
        Rows(db, "RepresOrgFazAnual", where, porChave + QStringLiteral(", repCPF"));
    const auto contadores =
        Rows(db, "ContRespAnual", where, porChave + QStringLiteral(", ctdCNPJCPF"));

    std::vector<DadosDeclaracaoAnual> out;
    // Each key scans the rows linearly; when several rows match, the last one wins for the
    // declaration and register rows.
    for (const DeclaracaoAnualKey& k : chaves) {
        const Chave chave = ChaveDe(k);
        const QVariantMap* anual = nullptr;
        for (const QVariantMap& r : anuais)
            if (ChaveDe(r) == chave) anual = &r;
        // A key whose declaration row is missing yields no entry, so the output may be shorter
        // than chaves.
        if (!anual) continue;
        DadosDeclaracaoAnual d;
        d.chave = k;
        d.dclAnual = *anual;
        for (const QVariantMap& r : cadastros)
            if (ChaveDe(r) == chave) d.cadContrib = r;
        const auto valor = [&d](const char* coluna) {
            return d.dclAnual.value(QLatin1String(coluna));
        };
        // Reads register columns for the activity helpers; with no register row the map is empty
        // and every column reads as null.
        const ColunaDoCadastro cadastro = [&d](const QString& coluna) {
            return d.cadContrib.value(coluna);
        };

        d.Finalidade =
            OuSenao(Descricao(lists, "DCAFINALID", valor("dcaFinalidade")), "Nao informada");
        d.Enquadramento =
            OuSenao(Descricao(lists, "DCAENQUAD", valor("dcaEnquadContr")), "Não informado");
        d.BaseCalculo =
            OuSenao(Descricao(lists, "DCABASEIMP", valor("dcaBaseCalc")), "Não informada");
        // With no activity code both texts read "Não informada"; otherwise each joins its helper's
        // two results with " - ".
        if (cadastro(QStringLiteral("ctrAtivServ")).isNull()) {
            d.AtivServ = d.PrincAtiv = QStringLiteral("Não informada");
        } else {
            const QString separador = QStringLiteral(" - ");
            d.AtivServ = AtividadePrincipal(cadastro, false) + separador +
                         AtividadePrincipal(cadastro, true);
            d.PrincAtiv = AtividadePreponderante(cadastro, false) + separador +
                          AtividadePreponderante(cadastro, true);
        }
        d.CarImvOcup = CarImvOcup(cadastro(QStringLiteral("ctrCarImvOcup")));
        d.AreaFisica = cadastro(QStringLiteral("ctrAreaFis"));
        d.NatJuridica = Descricao(lists, "NATJUR", cadastro(QStringLiteral("ctrNatJur")));
        d.OrgaoRegistro = OuSenao(Descricao(lists, "ORGREG", cadastro(QStringLiteral("ctrOrgReg"))),
                                  "Nao informado");
        d.SitEstab = Descricao(lists, "SITESTAB", cadastro(QStringLiteral("ctrSitEstab")));
        // The formatted CNPJ/CPF and CEP stay empty when the declaration has no register row.
        if (!d.cadContrib.isEmpty()) {
            d.CNPJCPFFormatado = FormataCNPJCPF(cadastro(QStringLiteral("ctrCNPJCPF")));
            d.CEPFormatado = CEPGetText(cadastro(QStringLiteral("ctrEndCEP")));
        }

        // Monthly rows keep the iefMes order of the query and carry the month's name.
        for (const QVariantMap& r : meses)
            if (ChaveDe(r) == chave)
                d.infEcoFin.push_back({r, NomeMes(r.value(QStringLiteral("iefMes")).toInt())});
        d.quadSoc = Pessoas(socios, chave, "qscCNPJCPF");
        d.represOrgFaz = Pessoas(representantes, chave, "repCPF");
        d.contResp = Pessoas(contadores, chave, "ctdCNPJCPF");
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace vardo
