/*
 * Validates and stores tax compensations of one bookkeeping as CompImp rows. IncluiCompensacao
 * dispatches on the justification. Other justifications store a single row from the typed figures.
 * Cancelled documents and wrong rates store one row per chosen document, plus an optional manual
 * note. Each row goes through NovasCompensacoes, which reopens the declaration and posts inside
 * its own transaction. The screen keeps its request in three work tables keyed by the bookkeeping:
 * ReiniciaPedidoCompensacao resets them, ListaDocumentosCompensaveis lists a competence's
 * documents, and LePedidoCompensacao reads everything back into a PedidoCompensacao.
 * CompImpPedidoRules clears dependent figures as boxes change and relists documents when the
 * competence changes.
 */
#include "rules/CompImpRules.h"

#include "Clock.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "db/WorkTables.h"
#include "model/Reopen.h"
#include "rules/Competencia.h"
#include "rules/DocumentosFiscais.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <QSqlQuery>

#include <algorithm>
#include <array>

namespace vardo {

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Where a bookkeeping's documents may be taken from: closed, prepared or sent.
const char* const kFechadaOuEnviada = "('F', 'E')";
const char* const kComDocumentos = "('F', 'P', 'E')";

const char* const kNegativo =
    "O valor a compensar não pode ser negativo. \nA compensação de impostos pode ser utilizada "
    "somente para o impostos que foram pagos a mais, e nunca o inverso.";

// The greatest competence the declarant has declared (any state); 0 when none.
int UltimaCompetencia(Database& db, int inscMun) {
    // Competences are stored as year * 100 + month, so max and min give the latest and earliest.
    // With no declaration the null result becomes 0.
    return db
        .scalar(QStringLiteral("select max(dcmCompet) from DclMensal where ctrInscMun = ?"),
                {inscMun})
        .toInt();
}

// The first competence the declarant has declared here; 0 when none.
int PrimeiraCompetencia(Database& db, int inscMun) {
    return db
        .scalar(QStringLiteral("select min(dcmCompet) from DclMensal where ctrInscMun = ?"),
                {inscMun})
        .toInt();
}

void ExigeAliquotaPermitida(Database& db, double aliquota) {
    // An empty text means the rate is within the maximum; any other text is the refusal message
    // itself.
    const QString acima = AliquotaAcimaDoMaximo(aliquota, AliquotaMaxima(db));
    if (!acima.isEmpty()) Rejeitar(acima);
}

// The figures a compensation corrects: the document's as declared.
struct Declarado {
    double valor = 0;
    double aliquota = 0;
    double imposto = 0;
};

// The corrected rate and value of "Erro de alíquota ou valor", and the tax
// they leave to compensate.
struct Correcao {
    double aliquota = 0;
    double valor = 0;
    double aComp = 0;
};

// Each missing corrected figure keeps the declared one. Example: declared value 1000, rate 5 and
// tax 50, corrected rate 3: aComp = 50 - 1000 * 3 / 100 = 20.
Correcao Corrige(const PedidoCompensacao& p, const Declarado& d) {
    // At least one corrected figure is required, and each one given must be positive.
    if (!p.aliquotaCorreta && !p.valorCorreto) Rejeitar(U("A justificativa esta incorreta."));
    if (p.aliquotaCorreta && *p.aliquotaCorreta <= 0) Rejeitar(U("Alíquota inválida."));
    if (p.valorCorreto && *p.valorCorreto <= 0) Rejeitar(U("Valor inválido."));
    const double aliquota = p.aliquotaCorreta.value_or(d.aliquota);
    const double valor = p.valorCorreto.value_or(d.valor);
    return {aliquota, valor, d.imposto - valor * aliquota / 100};
}

using Valores = std::vector<std::pair<const char*, QVariant>>;

// The reason and the tax to compensate of a document, by the justification
// chosen: a cancelled document gives back its whole tax; a wrong rate or
// value what was paid beyond the corrected figures, never a negative amount.
void Justifica(const PedidoCompensacao& p, const Declarado& d, Valores& values) {
    // A cancelled document returns its whole declared tax, and no corrected figures are stored.
    if (p.justificativa == Justificativa::DocumentosCancelados) {
        values.push_back({"cmpImpComp", d.imposto});
        values.push_back({"cmpMotivo", MotivoCompensacao::DocumentoCancelado});
        return;
    }
    const Correcao c = Corrige(p, d);
    // A correction that raises the tax is refused. With the figures above and a corrected rate of
    // 6, 50 - 60 = -10.
    if (c.aComp < 0) Rejeitar(U(kNegativo));
    values.push_back({"cmpImpComp", c.aComp});
    values.push_back({"cmpMotivo", MotivoCompensacao::ErroAliquotaValor});
    values.push_back({"cmpAliqCorreta", c.aliquota});
    values.push_back({"cmpValCorreto", c.valor});
}

// Whether this document already has a compensation that counts: one in a
// closed or sent declaration, or one in this very declaration (claiming the
// same tax twice in one month would pay it back twice).
bool JaCompensado(Database& db, const BookkeepingKey& key, const DocumentoCompensavel& doc) {
    // Counts compensations of the same origin document in this bookkeeping type and
    // sub-declaration. A compensation counts when its declaration is closed or sent, or when it
    // sits in this same declaration (compet and seq). Rows in other open declarations are not
    // counted.
    return db.count(QStringLiteral("select count(*) from CompImp c join DclMensal d on "
                                   "d.ctrInscMun = c.ctrInscMun and d.dcmCompet = c.dcmCompet and "
                                   "d.dcmSeq = c.dcmSeq where c.ctrInscMun = ? and c.escTipoEsc = "
                                   "? and c.escNumSubDecl = ? and c.cmpCompetOrig = ? and "
                                   "c.cmpSeqOrig = ? and c.cmpSeqDocOrig = ? and "
                                   "(d.dcmSituacao in %1 or (c.dcmCompet = ? and c.dcmSeq = ?))")
                        .arg(QLatin1String(kFechadaOuEnviada)),
                    {key.inscMun, key.tipoEsc, key.subDecl, doc.compet, doc.seq, doc.seqDoc,
                     key.compet, key.seq}) > 0;
}

// The bookkeeping's compensation rows, appended one at a time through the
// column checks every stored value passes.
class NovasCompensacoes {
public:
    NovasCompensacoes(Database& db, Interaction& ui, const BookkeepingKey& key)
        : m_db(db), m_ui(ui), m_key(key), m_rows(db, QStringLiteral("CompImp")) {
        // The dataset covers only this bookkeeping's rows, and the condition 1 = 0 means opening
        // it reads none. Only appended rows ever pass through it.
        m_rows.setFilter({{QStringLiteral("ctrInscMun"), key.inscMun},
                          {QStringLiteral("dcmCompet"), key.compet},
                          {QStringLiteral("dcmSeq"), key.seq},
                          {QStringLiteral("escTipoEsc"), key.tipoEsc},
                          {QStringLiteral("escNumSubDecl"), key.subDecl}});
        m_rows.setCondition(QStringLiteral("1 = 0"));  // appends only
    }

    // Stores one row, the declaration reopened with it; the row is refused
    // whole when a value does not fit.
    void add(const std::vector<std::pair<const char*, QVariant>>& values) {
        Transaction t(m_db);
        // Reopening happens inside the row's transaction, before anything is appended. If it
        // fails, the row is refused and nothing is written.
        if (!ReopenDeclaration(m_db, m_ui, m_key.declaration()))
            Rejeitar(QString::fromUtf8(kReopenErrorMessage));
        if (!m_rows.isOpen()) m_rows.open();
        m_rows.append();
        try {
            // The document sequence is read inside the same transaction and set one past
            // ContadorDocumento's value for CompImp.
            m_rows.setValue(QStringLiteral("cmpSeqDoc"),
                            ContadorDocumento(m_db, m_key, QStringLiteral("CompImp")) + 1);
            for (const auto& [column, value] : values)
                m_rows.setValue(QLatin1String(column), value);
            m_rows.post();
        } catch (...) {
            m_rows.cancel();
            throw;
        }
        m_rows.forgetRows();
        t.commit();
        // Counted only after commit, so added() reports rows actually stored. Each add commits on
        // its own.
        ++m_added;
    }

    int added() const { return m_added; }

private:
    Database& m_db;
    Interaction& m_ui;
    BookkeepingKey m_key;
    Dataset m_rows;
    int m_added = 0;
};

void IncluiOutraJustificativa(Database& db, const BookkeepingKey& key, const PedidoCompensacao& p,
                              NovasCompensacoes& rows) {
    // A motive of 0, or one not offered for this bookkeeping type, is refused with the same
    // message.
    if (p.motivo == 0) Rejeitar(U("Nenhuma justificativa foi selecionada."));
    const std::vector<int> oferecidos = MotivosOferecidos(key.tipoEsc);
    if (std::find(oferecidos.begin(), oferecidos.end(), p.motivo) == oferecidos.end())
        Rejeitar(U("Nenhuma justificativa foi selecionada."));
    // Pró-Esporte compensates what was paid; nothing is due under it.
    const double devido = p.motivo == MotivoCompensacao::ProEsporte ? 0 : p.impostoDevido;
    // Example: paid 120, due 100 stores 20 to compensate. Paid 80, due 100 gives -20 and is
    // refused as negative.
    if (p.impostoPago == 0 && devido == 0)
        Rejeitar(U("O imposto devido e o imposto pago devem ser diferentes de zero."));
    if (p.ano == 0 || p.mes < 1 || p.mes > 12)
        Rejeitar(U("A Competência selecionada não é válida."));
    if (p.ano < 2000) Rejeitar(U("Data digitada inválida. Verifique."));
    if (p.impostoPago - devido < 0) Rejeitar(U(kNegativo));
    // The month and year become a competence, e.g. year 2023 and month 4 give 202304.
    const int v = p.ano * 100 + p.mes;
    const int ultima = UltimaCompetencia(db, key.inscMun);
    // Pró-Esporte takes only a competence after the fixed bound 200602, before the latest
    // declared, and other than this declaration's own.
    if (p.motivo == MotivoCompensacao::ProEsporte &&
        (v <= 200602 || v >= ultima || v == key.compet))
        Rejeitar(U("Competência inválida para o programa Pró-Esporte."));
    // With no declaration the latest is 0, so every competence is refused here.
    if (v > ultima)
        Rejeitar(U("A competência selecionada não pode ser maior que a ultima competência."));
    rows.add({{"cmpImpComp", p.impostoPago - devido},
              {"cmpMotivo", p.motivo},
              {"cmpValDev", devido},
              {"cmpValPago", p.impostoPago},
              {"cmpCompetOrig", v}});
}

void IncluiDocumento(Database& db, const BookkeepingKey& key, const PedidoCompensacao& p,
                     const DocumentoCompensavel& doc, NovasCompensacoes& rows) {
    // The origin document's identity and declared figures are copied, and Justifica adds the
    // reason and the amount.
    std::vector<std::pair<const char*, QVariant>> values{
        {"cmpCompetOrig", doc.compet},   {"cmpSeqOrig", doc.seq},
        {"cmpSeqDocOrig", doc.seqDoc},   {"cmpTipoEscOrig", doc.tipoEsc},
        {"cmpSubDeclOrig", doc.subDecl}, {"cmpDtDoc", doc.data},
        {"cmpEspDoc", doc.especie},      {"cmpSerie", doc.serie},
        {"cmpNumDoc", doc.numero},       {"cmpValInf", doc.valor},
        {"cmpAliqInf", doc.aliquota}};
    if (JaCompensado(db, key, doc)) Rejeitar(U("Documento já compensado."));
    Justifica(p, {doc.valor, doc.aliquota, doc.imposto}, values);
    rows.add(values);
}

bool Vazio(const QVariant& v) {
    return v.isNull() || v.toString().trimmed().isEmpty();
}

void IncluiNotaManual(Database& db, const BookkeepingKey& key, const PedidoCompensacao& p,
                      const NotaManual& nota, NovasCompensacoes& rows) {
    // Fields are checked in a fixed order, and only the first missing or invalid one is reported.
    if (Vazio(nota.data)) Rejeitar(NaoInformado(U("Data do documento")));
    const QDate data = nota.data.toDate();
    if (!data.isValid()) Rejeitar(U("Data digitada inválida. Verifique."));
    // Documents of months declared here are compensated from their list.
    const int primeira = PrimeiraCompetencia(db, key.inscMun);
    // When nothing is declared yet (0), this check is skipped. Otherwise, with a first competence
    // of 202103, the note must be dated before 1 March 2021.
    if (primeira > 0 && data >= QDate(primeira / 100, primeira % 100, 1))
        Rejeitar(
            U("A inclusão manual de notas só é permitida para competência anterior à "
              "primeira competência declarada no sistema."));
    // The date's year may be at most six years before today's.
    if (data.year() < Clock::today().year() - 6) Rejeitar(U("Data digitada inválida. Verifique."));
    if (Vazio(nota.especie)) Rejeitar(NaoInformado(U("Espécie de documento")));
    if (Vazio(nota.valor)) Rejeitar(NaoInformado(U("Valor do Documento")));
    if (Vazio(nota.aliquota)) Rejeitar(NaoInformado(U("Alíquota")));
    if (Vazio(nota.imposto)) Rejeitar(NaoInformado(U("Valor do Imposto")));
    const int especie = nota.especie.toInt();
    // Species 88 and 99 need no series, and species 99 needs no number either.
    if (Vazio(nota.serie) && especie != 88 && especie != 99)
        Rejeitar(NaoInformado(U("Série do documento")));
    if (Vazio(nota.numero) && especie != 99) Rejeitar(NaoInformado(U("Número do documento")));
    const double valor = nota.valor.toDouble();
    // The rate is rounded before the maximum check, so the stored rate is the one checked.
    const double aliquota = ArredValor(nota.aliquota.toDouble());
    const double imposto = nota.imposto.toDouble();
    ExigeAliquotaPermitida(db, aliquota);
    if (imposto > valor) Rejeitar(U("O valor informado não pode ser maior que o imposto."));
    // The origin competence comes from the note's date. The series and number are stored trimmed
    // and upper-cased, or null when empty.
    std::vector<std::pair<const char*, QVariant>> values{
        {"cmpCompetOrig", data.year() * 100 + data.month()},
        {"cmpDtDoc", data},
        {"cmpEspDoc", especie},
        {"cmpSerie", Vazio(nota.serie) ? QVariant() : nota.serie.toString().trimmed().toUpper()},
        {"cmpNumDoc", Vazio(nota.numero) ? QVariant() : nota.numero.toString().trimmed().toUpper()},
        {"cmpValInf", valor},
        {"cmpAliqInf", aliquota}};
    // The tax typed is the tax to compensate of a cancelled document.
    Justifica(p, {valor, aliquota, imposto}, values);
    rows.add(values);
}

DocumentoCompensavel LeDocumento(const QSqlQuery& q) {
    // Column positions follow the select list of DocumentosSql.
    return {.compet = q.value(0).toInt(),
            .seq = q.value(1).toInt(),
            .tipoEsc = q.value(2).toInt(),
            .subDecl = q.value(3).toInt(),
            .seqDoc = q.value(4).toInt(),
            .data = q.value(5).toDate(),
            .especie = q.value(6).toInt(),
            .serie = q.value(7).toString().trimmed(),
            .numero = q.value(8).toString().trimmed(),
            .valor = q.value(9).toDouble(),
            .aliquota = q.value(10).toDouble(),
            .imposto = q.value(11).toDouble()};
}

QString DocumentosSql(const QString& extra) {
    // Lists the bookkeeping's service documents from a closed, prepared or sent bookkeeping that
    // are not cancelled, not of type 'M' and have no base reduction. The four bound values are
    // inscMun, compet, tipoEsc and subDecl, in that order. Any extra text, such as an order or
    // further conditions, is appended after them.
    return QStringLiteral(
               "select s.dcmCompet, s.dcmSeq, s.escTipoEsc, s.escNumSubDecl, s.svpSeqDoc, "
               "s.svpDtDoc, s.svpEspDoc, s.svpSerDoc, s.svpNumDoc, s.svpValServ, s.svpImpAliq, "
               "s.svpImpValor from ServPrest s join Escrit e on e.ctrInscMun = s.ctrInscMun and "
               "e.dcmCompet = s.dcmCompet and e.dcmSeq = s.dcmSeq and e.escTipoEsc = s.escTipoEsc "
               "and e.escNumSubDecl = s.escNumSubDecl where s.ctrInscMun = ? and s.dcmCompet = ? "
               "and s.escTipoEsc = ? and s.escNumSubDecl = ? and e.escSituacao in %1 and "
               "s.svpDocCanc = 'N' and s.svpTipoReg <> 'M' and coalesce(s.svpRedBaseCalc, 0) = 0")
               .arg(QLatin1String(kComDocumentos)) +
           extra;
}

}  // namespace

QString TextoMotivo(int codigo) {
    static const std::array<const char*, 16> textos = {
        "Documento cancelado",
        "Erro de alíquota ou valor",
        "Duplicidade de pagamento de substituto tributário",
        "Pagamento em duplicidade (subst. trib. e declarante)",
        "Pagamento em duplicidade pelo declarante",
        "Erro na quantidade de profissionais habilitados",
        "Erro no pagamento da guia",
        "Dedução de materiais não informados",
        "Dedução de subempreitadas",
        "Dedução de publicidade e propaganda",
        "Dedução de passagens aéreas e diárias",
        "Erro na escrituração da nota",
        "Saldo de declaração anterior",
        "Outras Justificativas",
        "Programa Pró-Esporte",
        "Erro na alíquota de redução de base de cálculo"};
    // Codes are 1-based positions in the list; anything outside 1 to 16 gives an empty text.
    if (codigo < 1 || codigo > int(textos.size())) return {};
    return QString::fromUtf8(textos[size_t(codigo - 1)]);
}

std::vector<int> MotivosOferecidos(int tipoEsc) {
    std::vector<int> out;
    const bool escrituracaoManual = tipoEsc == 2 || tipoEsc == 3 || tipoEsc == 6 || tipoEsc == 11;
    // Offers the range of motives from DuplicidadeSubstEDeclarante through ProEsporte.
    // ErroEscrituracaoNota is included only for types 2, 3, 6 and 11.
    for (int m = MotivoCompensacao::DuplicidadeSubstEDeclarante; m <= MotivoCompensacao::ProEsporte;
         ++m)
        if (m != MotivoCompensacao::ErroEscrituracaoNota || escrituracaoManual) out.push_back(m);
    // ErroReducaoBase is appended only for type 15.
    if (tipoEsc == 15) out.push_back(MotivoCompensacao::ErroReducaoBase);
    return out;
}

std::vector<int> CompetenciasCompensaveis(Database& db, const BookkeepingKey& key) {
    // Earlier competences only (below this declaration's), from closed or sent declarations that
    // have a bookkeeping of the same type and sub-declaration, newest first.
    QSqlQuery q = db.exec(
        QStringLiteral("select distinct d.dcmCompet from DclMensal d join Escrit e on "
                       "e.ctrInscMun = d.ctrInscMun and e.dcmCompet = d.dcmCompet and e.dcmSeq = "
                       "d.dcmSeq where d.ctrInscMun = ? and d.dcmCompet < ? and d.dcmSituacao in "
                       "%1 and e.escTipoEsc = ? and e.escNumSubDecl = ? order by d.dcmCompet desc")
            .arg(QLatin1String(kFechadaOuEnviada)),
        {key.inscMun, key.compet, key.tipoEsc, key.subDecl});
    std::vector<int> out;
    while (q.next()) out.push_back(q.value(0).toInt());
    return out;
}

std::vector<DocumentoCompensavel> DocumentosCompensaveis(Database& db, const BookkeepingKey& key,
                                                         int compet) {
    QSqlQuery q = db.exec(
        DocumentosSql(QStringLiteral(" order by s.svpDtDoc, s.svpNumDoc, s.dcmSeq, s.svpSeqDoc")),
        {key.inscMun, compet, key.tipoEsc, key.subDecl});
    std::vector<DocumentoCompensavel> out;
    while (q.next()) out.push_back(LeDocumento(q));
    return out;
}

std::optional<DocumentoCompensavel> DocumentoCompensavelPorChave(Database& db,
                                                                 const BookkeepingKey& key,
                                                                 int compet, int seq, int seqDoc) {
    // The extra conditions narrow the list to one document by its declaration seq and document
    // seq. With no match the result is nullopt.
    QSqlQuery q = db.exec(DocumentosSql(QStringLiteral(" and s.dcmSeq = ? and s.svpSeqDoc = ?")),
                          {key.inscMun, compet, key.tipoEsc, key.subDecl, seq, seqDoc});
    if (!q.next()) return std::nullopt;
    return LeDocumento(q);
}

std::vector<int> AnosDaCompensacao(Database& db, const BookkeepingKey& key) {
    const QVariant ultima =
        db.scalar(QStringLiteral("select max(dcmCompet) from DclMensal where ctrInscMun = ? and "
                                 "dcmSituacao in %1")
                      .arg(QLatin1String(kComDocumentos)),
                  {key.inscMun});
    // The base year is the latest competence's year among the closed, prepared or sent
    // declarations, or today's year when there is none.
    const int ano = ultima.isNull() ? Clock::today().year() : ultima.toInt() / 100;
    std::vector<int> out;
    // Example: latest 202305 and key 202303 give 2018 to 2022, plus 2023 because March is after
    // January. A key of 202301 adds no year of its own.
    for (int a = ano - 5; a < ano; ++a) out.push_back(a);
    if (key.compet % 100 > 1) out.push_back(key.compet / 100);
    return out;
}

int IncluiCompensacao(Database& db, Interaction& ui, const BookkeepingKey& key,
                      const PedidoCompensacao& pedido) {
    // The editable check comes first, so nothing is validated for a declaration that cannot
    // change.
    ExigeEditavel(db, key);
    NovasCompensacoes rows(db, ui, key);
    if (pedido.justificativa == Justificativa::OutrasJustificativas) {
        IncluiOutraJustificativa(db, key, pedido, rows);
        return rows.added();
    }
    // Rows are stored one by one, so a refusal on a later document leaves the earlier ones already
    // committed.
    for (const DocumentoCompensavel& doc : pedido.documentos)
        IncluiDocumento(db, key, pedido, doc, rows);
    if (pedido.manual) IncluiNotaManual(db, key, pedido, *pedido.manual, rows);
    if (rows.added() == 0) Rejeitar(U("Nenhum documento foi selecionado."));
    return rows.added();
}

void IncluiCompensacaoDaLinha(Database& db, Interaction& ui, const BookkeepingKey& key,
                              const Dataset& row) {
    auto v = [&](const char* column) { return row.value(QLatin1String(column)); };
    // Rebuilds a screen-like request from a row holding CompImp columns, so it passes the same
    // checks as the screen.
    const int motivo = v("cmpMotivo").toInt();
    const QVariant compet = v("cmpCompetOrig");
    PedidoCompensacao p;
    // Motives from DuplicidadeSubstEDeclarante upward go in as other justifications, with year and
    // month split out of cmpCompetOrig, e.g. 202304 gives 2023 and 4.
    if (motivo >= MotivoCompensacao::DuplicidadeSubstEDeclarante) {
        p.justificativa = Justificativa::OutrasJustificativas;
        p.motivo = motivo;
        p.ano = compet.toInt() / 100;
        p.mes = compet.toInt() % 100;
        p.impostoPago = v("cmpValPago").toDouble();
        p.impostoDevido = v("cmpValDev").toDouble();
        IncluiCompensacao(db, ui, key, p);
        return;
    }
    if (motivo == MotivoCompensacao::DocumentoCancelado)
        p.justificativa = Justificativa::DocumentosCancelados;
    else if (motivo == MotivoCompensacao::ErroAliquotaValor)
        p.justificativa = Justificativa::ErroAliquotaValor;
    else
        Rejeitar(U("Nenhuma justificativa foi selecionada."));
    if (!v("cmpAliqCorreta").isNull()) p.aliquotaCorreta = v("cmpAliqCorreta").toDouble();
    if (!v("cmpValCorreto").isNull()) p.valorCorreto = v("cmpValCorreto").toDouble();
    // A document of a declared month is taken from its list, as on the screen.
    if (!compet.isNull()) {
        const QString serie = v("cmpSerie").toString().trimmed().toUpper();
        const QString numero = v("cmpNumDoc").toString().trimmed().toUpper();
        for (const DocumentoCompensavel& d : DocumentosCompensaveis(db, key, compet.toInt()))
            if (d.especie == v("cmpEspDoc").toInt() && d.serie.toUpper() == serie &&
                d.numero.toUpper() == numero) {
                p.documentos = {d};
                IncluiCompensacao(db, ui, key, p);
                return;
            }
        const int primeira = PrimeiraCompetencia(db, key.inscMun);
        // An unmatched document of a competence at or after the first declared one is refused.
        // Older ones fall through to a manual note.
        if (compet.toInt() >= primeira)
            Rejeitar(U("Documento não encontrado entre os que podem ser compensados em %1.")
                         .arg(CompetPorExtenso(compet.toInt())));
    }
    // For a manual note, cmpImpComp serves as the note's tax.
    p.manual = NotaManual{v("cmpDtDoc"),  v("cmpEspDoc"),  v("cmpSerie"),  v("cmpNumDoc"),
                          v("cmpValInf"), v("cmpAliqInf"), v("cmpImpComp")};
    IncluiCompensacao(db, ui, key, p);
}

void ExcluiCompensacoes(Database& db, Interaction& ui, const BookkeepingKey& key,
                        const std::vector<int>& seqDocs) {
    ExigeEditavel(db, key);
    // An empty list returns only after the editable check, without reopening anything.
    if (seqDocs.empty()) return;
    Transaction t(db);
    if (!ReopenDeclaration(db, ui, key.declaration()))
        Rejeitar(QString::fromUtf8(kReopenErrorMessage));
    // One prepared delete is reused for each sequence, all inside one transaction that also
    // reopens the declaration.
    QSqlQuery del = db.prepare(QStringLiteral("delete from CompImp where ") + key.condition() +
                               QStringLiteral(" and cmpSeqDoc = ?"));
    for (int seqDoc : seqDocs) Database::run(del, {seqDoc});
    t.commit();
}

// The compensation screen.

namespace {

const QString kPedido = QStringLiteral("CompImpPedido");
const QString kDocumentos = QStringLiteral("CompImpDocumento");
const QString kManual = QStringLiteral("CompImpManual");

// Each entry point creates the three work tables first, so none assumes they already exist.
void GaranteTabelasDaTela(Database& db) {
    for (const QString& t : {kPedido, kDocumentos, kManual}) EnsureWorkTable(db, *FindWorkTable(t));
}

QString ChaveSql(const BookkeepingKey& key) {
    return QStringLiteral(" where ") + key.condition();
}

QVariantList Chave(const BookkeepingKey& key) {
    // The order matches the first five columns of the work-table inserts.
    return {key.inscMun, key.compet, key.seq, key.tipoEsc, key.subDecl};
}

bool Marcado(const QVariant& v) {
    // Only "V", after trimming, counts as ticked.
    return v.toString().trimmed() == QLatin1String("V");
}

QString Marca(bool on) {
    return on ? QStringLiteral("V") : QStringLiteral("F");
}

}  // namespace

void ReiniciaPedidoCompensacao(Database& db, const BookkeepingKey& key) {
    GaranteTabelasDaTela(db);
    Transaction t(db);
    // The request, the listed documents and the manual note of this bookkeeping are all cleared
    // before the fresh rows are written.
    for (const QString& table : {kPedido, kDocumentos, kManual})
        db.exec(QStringLiteral("delete from ") + table + ChaveSql(key));
    // A bookkeeping of electronic invoices has only the other justifications.
    const bool soOutras = key.tipoEsc == 20;
    // The new request starts with cancelled documents ticked, or with other justifications for
    // type 20. All figures start at zero and the manual note row starts empty.
    db.exec(QStringLiteral("insert into CompImpPedido (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                           "escNumSubDecl, cpdCancelado, cpdErro, cpdOutras, cpdCorrAliq, "
                           "cpdAliqCorreta, cpdCorrValor, cpdValCorreto, cpdPago, cpdDevido) "
                           "values (?, ?, ?, ?, ?, ?, 'F', ?, 'F', 0, 'F', 0, 0, 0)"),
            Chave(key) << Marca(!soOutras) << Marca(soOutras));
    db.exec(QStringLiteral("insert into CompImpManual (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                           "escNumSubDecl) values (?, ?, ?, ?, ?)"),
            Chave(key));
    t.commit();
}

void ListaDocumentosCompensaveis(Database& db, const BookkeepingKey& key, int compet) {
    GaranteTabelasDaTela(db);
    Transaction t(db);
    db.exec(QStringLiteral("delete from CompImpDocumento") + ChaveSql(key));
    // A competence of 0 leaves the list empty. Each listed document starts unticked ('F').
    if (compet > 0) {
        QSqlQuery insert = db.prepare(QStringLiteral(
            "insert into CompImpDocumento (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
            "escNumSubDecl, cdcCompetOrig, cdcSeqOrig, cdcSeqDocOrig, cdcCompensar, cdcDtDoc, "
            "cdcEspDoc, cdcSerie, cdcNumDoc, cdcValor, cdcAliq, cdcImposto) values (?, ?, ?, ?, "
            "?, ?, ?, ?, 'F', ?, ?, ?, ?, ?, ?, ?)"));
        for (const DocumentoCompensavel& d : DocumentosCompensaveis(db, key, compet))
            Database::run(insert, Chave(key)
                                      << d.compet << d.seq << d.seqDoc << d.data << d.especie
                                      << d.serie << d.numero << d.valor << d.aliquota << d.imposto);
    }
    t.commit();
}

PedidoCompensacao LePedidoCompensacao(Database& db, const BookkeepingKey& key) {
    GaranteTabelasDaTela(db);
    PedidoCompensacao p;
    QSqlQuery q = db.exec(
        QStringLiteral("select cpdErro, cpdOutras, cpdCorrAliq, cpdAliqCorreta, cpdCorrValor, "
                       "cpdValCorreto, cpdMotivo, cpdMes, cpdAno, cpdPago, cpdDevido from "
                       "CompImpPedido") +
        ChaveSql(key));
    if (q.next()) {
        // Other justifications take precedence over the error box, and cancelled documents are the
        // default when neither is ticked. With no request row the struct keeps its defaults.
        p.justificativa = Marcado(q.value(1))   ? Justificativa::OutrasJustificativas
                          : Marcado(q.value(0)) ? Justificativa::ErroAliquotaValor
                                                : Justificativa::DocumentosCancelados;
        if (Marcado(q.value(2))) p.aliquotaCorreta = q.value(3).toDouble();
        if (Marcado(q.value(4))) p.valorCorreto = q.value(5).toDouble();
        p.motivo = q.value(6).toInt();
        p.mes = q.value(7).toInt();
        p.ano = q.value(8).toInt();
        p.impostoPago = q.value(9).toDouble();
        p.impostoDevido = q.value(10).toDouble();
    }
    // Only documents the user ticked ('V') enter the request.
    QSqlQuery d = db.exec(
        QStringLiteral("select cdcCompetOrig, cdcSeqOrig, cdcSeqDocOrig, cdcDtDoc, cdcEspDoc, "
                       "cdcSerie, cdcNumDoc, cdcValor, cdcAliq, cdcImposto from CompImpDocumento") +
        ChaveSql(key) + QStringLiteral(" and cdcCompensar = 'V' order by cdcDtDoc, cdcNumDoc"));
    while (d.next())
        p.documentos.push_back({.compet = d.value(0).toInt(),
                                .seq = d.value(1).toInt(),
                                .tipoEsc = key.tipoEsc,
                                .subDecl = key.subDecl,
                                .seqDoc = d.value(2).toInt(),
                                .data = d.value(3).toDate(),
                                .especie = d.value(4).toInt(),
                                .serie = d.value(5).toString().trimmed(),
                                .numero = d.value(6).toString().trimmed(),
                                .valor = d.value(7).toDouble(),
                                .aliquota = d.value(8).toDouble(),
                                .imposto = d.value(9).toDouble()});
    QSqlQuery m = db.exec(QStringLiteral("select cmnDtDoc, cmnEspDoc, cmnSerie, cmnNumDoc, "
                                         "cmnValor, cmnAliq, cmnImposto from CompImpManual") +
                          ChaveSql(key));
    if (m.next()) {
        NotaManual n{m.value(0), m.value(1), m.value(2), m.value(3),
                     m.value(4), m.value(5), m.value(6)};
        // The manual note is included only when at least one of its fields is not empty.
        for (const QVariant* v :
             {&n.data, &n.especie, &n.serie, &n.numero, &n.valor, &n.aliquota, &n.imposto})
            if (!Vazio(*v)) {
                p.manual = n;
                break;
            }
    }
    return p;
}

int EntraCompensacao(const FrameContext& ctx) {
    // Each entry to the screen starts from a fresh request.
    ReiniciaPedidoCompensacao(ctx.session.db(), ctx.key);
    return -1;
}

FrameOutcome IncluiCompensacaoNaTela(const FrameContext& ctx) {
    if (!ctx.editable) return {};
    Database& db = ctx.session.db();
    // A refusal propagates before the reset below, so the typed request stays for the user to
    // correct. Only a successful inclusion clears it.
    IncluiCompensacao(db, ctx.ui, ctx.key, LePedidoCompensacao(db, ctx.key));
    ReiniciaPedidoCompensacao(db, ctx.key);
    return {.stored = true};
}

FrameOutcome ExcluiCompensacoesNaTela(const FrameContext& ctx) {
    if (!ctx.editable || ctx.selected.empty()) return {};
    // Sequences are read from the selected rows before confirming; if the user declines, nothing
    // changes.
    std::vector<int> seqDocs;
    for (int row : ctx.selected)
        seqDocs.push_back(
            ctx.rows.valueAt(row, ctx.rows.column(QStringLiteral("cmpSeqDoc"))).toInt());
    if (!ctx.ui.confirm(QString::fromUtf8(kConfirmaExclusao))) return {};
    ExcluiCompensacoes(ctx.session.db(), ctx.ui, ctx.key, seqDocs);
    return {.stored = true};
}

void EscolhasCompetencia(Database& db, const BookkeepingKey& key, QStringList* codes,
                         QStringList* texts) {
    *codes << QString();
    *texts << QString();
    for (int compet : CompetenciasCompensaveis(db, key)) {
        *codes << QString::number(compet);
        *texts << CompetPorExtenso(compet);
    }
}

void EscolhasMotivo(Database&, const BookkeepingKey& key, QStringList* codes, QStringList* texts) {
    *codes << QString();
    *texts << QString();
    for (int m : MotivosOferecidos(key.tipoEsc)) {
        *codes << QString::number(m);
        *texts << TextoMotivo(m);
    }
}

void EscolhasMes(Database&, const BookkeepingKey&, QStringList* codes, QStringList* texts) {
    static const char* const meses[12] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                          "Maio",     "Junho",     "Julho",    "Agosto",
                                          "Setembro", "Outubro",   "Novembro", "Dezembro"};
    *codes << QString();
    *texts << QString();
    for (int m = 1; m <= 12; ++m) {
        *codes << QString::number(m);
        *texts << U(meses[m - 1]);
    }
}

void EscolhasAno(Database& db, const BookkeepingKey& key, QStringList* codes, QStringList* texts) {
    *codes << QString();
    *texts << QString();
    for (int ano : AnosDaCompensacao(db, key)) {
        *codes << QString::number(ano);
        *texts << QString::number(ano);
    }
}

void CompImpRules::beforePost(Dataset& ds) {
    // Manual posts and deletes of compensation rows are refused while the declaration cannot be
    // edited.
    ExigeEditavel(ds.db(), m_key);
}

void CompImpRules::beforeDelete(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
}

void CompImpPedidoRules::attach(Dataset& ds) {
    ds.setRules(this);
    // The helper and the handlers below capture the dataset by reference, and the handlers are
    // stored in that same dataset.
    const auto zero = [&ds](std::initializer_list<const char*> fields) {
        for (const char* f : fields) ds.setValue(QLatin1String(f), 0.0);
    };
    // Leaving a justification takes its figures with it.
    ds.setFieldHandler(QStringLiteral("cpdErro"), {.setText = [&ds, zero](const QString& text) {
                           if (!Marcado(text)) {
                               ds.setValue(QStringLiteral("cpdCorrAliq"), Marca(false));
                               ds.setValue(QStringLiteral("cpdCorrValor"), Marca(false));
                               zero({"cpdAliqCorreta", "cpdValCorreto"});
                           }
                           return QVariant(Marca(Marcado(text)));
                       }});
    ds.setFieldHandler(
        QStringLiteral("cpdOutras"), {.setText = [&ds, zero, this](const QString& text) {
            // Unticking clears the motive, month and year to null and zeroes the paid and due
            // figures.
            if (!Marcado(text)) {
                for (const char* f : {"cpdMotivo", "cpdMes", "cpdAno"})
                    ds.setValue(QLatin1String(f), QVariant());
                zero({"cpdPago", "cpdDevido"});
            } else if (const int compet = ds.value(QStringLiteral("cpdCompet")).toInt();
                       compet > 0) {
                // The competence chosen above is the likely one.
                ds.setValue(QStringLiteral("cpdMes"), compet % 100);
                const std::vector<int> anos = AnosDaCompensacao(ds.db(), m_key);
                if (std::find(anos.begin(), anos.end(), compet / 100) != anos.end())
                    ds.setValue(QStringLiteral("cpdAno"), compet / 100);
            }
            return QVariant(Marca(Marcado(text)));
        }});
    // Clearing a box clears its figure.
    for (const auto& [box, figure] :
         {std::pair{"cpdCorrAliq", "cpdAliqCorreta"}, std::pair{"cpdCorrValor", "cpdValCorreto"}})
        ds.setFieldHandler(QLatin1String(box), {.setText = [&ds, f = figure](const QString& text) {
                               // Unticking a correction box zeroes its corrected figure; the box
                               // itself is stored as "V" or "F".
                               if (!Marcado(text)) ds.setValue(QLatin1String(f), 0.0);
                               return QVariant(Marca(Marcado(text)));
                           }});
    ds.setFieldHandler(QStringLiteral("cpdAliqCorreta"), {.setText = [&ds](const QString& text) {
                           // The corrected rate is refused as it is typed when it exceeds the
                           // maximum.
                           const QVariant v = SetTextGlobal(text);
                           ExigeAliquotaPermitida(ds.db(), v.toDouble());
                           return v;
                       }});
    // Nothing is due under Pró-Esporte.
    ds.setFieldHandler(QStringLiteral("cpdMotivo"), {.setText = [&ds](const QString& text) {
                           // Empty text stores null. Choosing Pró-Esporte zeroes the amount due.
                           const QVariant m =
                               text.trimmed().isEmpty() ? QVariant() : QVariant(text.toInt());
                           if (m.toInt() == MotivoCompensacao::ProEsporte)
                               ds.setValue(QStringLiteral("cpdDevido"), 0.0);
                           return m;
                       }});
}

void CompImpPedidoRules::beforeEdit(Dataset& ds) {
    // Remembers the competence whose documents are listed, so afterPost can tell whether it
    // changed.
    m_competListada = ds.value(QStringLiteral("cpdCompet"));
}

void CompImpPedidoRules::afterPost(Dataset& ds) {
    const QVariant compet = ds.value(QStringLiteral("cpdCompet"));
    // An unchanged competence keeps the listed documents and their ticks. A changed one replaces
    // the list, with every document unticked again.
    if (compet == m_competListada) return;
    m_competListada = compet;
    ListaDocumentosCompensaveis(ds.db(), m_key, compet.toInt());
}

}  // namespace vardo
