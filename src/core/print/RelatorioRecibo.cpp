/*
 * Lays out receipts of delivery and turns them into a report, a print on a device or a PDF file.
 * RelatorioRecibos loads the data of every key at once, checks that each key found its receipt,
 * and only then lays out each receipt with MontaRecibo, so a missing receipt stops the whole batch
 * before anything is painted or written. The printing and PDF functions share that check and add
 * their own failure reason. Labels all share one fixed width and one point size, so the values
 * line up in a column.
 */
#include "print/RelatorioRecibo.h"

#include "model/Declaration.h"
#include "print/DadosRecibo.h"
#include "rules/FormatFloat.h"

namespace vardo {

namespace {

constexpr double kRotulo = 55;  // width of the labels
constexpr double kPontos = 9;

// A label cell takes the fixed label width, so the value beside it always starts at the same
// place.
Celula Rotulo(const QString& t) {
    return {t, kRotulo, Qt::AlignLeft, false, kPontos, false};
}
Celula Valor(const QString& t, bool negrito = true) {
    return {t, 0, Qt::AlignLeft, negrito, kPontos, false};
}

// Any type other than monthly or annual is taken to be an estimate request; the text must equal
// the receipt type stored with the data, since Do compares them.
QString Tipo(const ChaveRecibo& k) {
    if (k.tipo == TipoDeclaracao::Mensal) return QStringLiteral("DECLARAÇÃO MENSAL");
    if (k.tipo == TipoDeclaracao::Anual) return QStringLiteral("DECLARAÇÃO ANUAL");
    return QStringLiteral("PEDIDO DE ESTIMATIVA");
}

// A loaded receipt belongs to a key only when registration, competence, sequence and the receipt
// type text all agree.
bool Do(const DadosRecibo& d, const ChaveRecibo& k) {
    return d.ctrInscMun == k.inscMun && d.rcbCompet == k.compet && d.rcbDclSeq == k.seq &&
           d.TipoRecibo == Tipo(k);
}

}  // namespace

void MontaRecibo(Relatorio& r, const DadosRecibo& d) {
    // Starting a new page with this header is what puts each receipt on a page of its own.
    r.novaPagina({{{QStringLiteral("Prefeitura de Quelmar"), 0, Qt::AlignLeft, false, 9, false}},
                  {{QStringLiteral("RECIBO DE ENTREGA"), 0, Qt::AlignHCenter, true, 14, false}},
                  {{d.TipoRecibo, 0, Qt::AlignHCenter, true, 11, false}}});
    r.espaco(4);

    Linha competencia{Rotulo(QStringLiteral("Competência")), Valor(d.Competencia)};
    std::vector<Linha> declaracao{competencia};
    // The complementary line is added only when there is one, so a plain declaration shows the
    // competence alone.
    if (!d.Complementar.isEmpty()) declaracao.push_back({Rotulo(QString()), Valor(d.Complementar)});
    r.bloco(declaracao);
    r.espaco(3);

    r.bloco({{{QStringLiteral("Identificação do Declarante"), 0, Qt::AlignLeft, true, 10, false}},
             {Rotulo(QStringLiteral("Inscrição Municipal")),
              Valor(FormatFloat(QStringLiteral("000000'-'0'-'0"), d.ctrInscMun))},
             {Rotulo(QStringLiteral("Nome Empresarial / Nome")), Valor(d.rcbNome)},
             {Rotulo(QStringLiteral("Endereço")), Valor(d.rcbEndRua, false)},
             {Rotulo(QString()), Valor(d.rcbEndComplem, false)}});
    r.espaco(3);

    r.bloco({{{QStringLiteral("Valores Declarados"), 0, Qt::AlignLeft, true, 10, false}},
             {Rotulo(QStringLiteral("Receita Bruta")), Valor(d.ValRecBruta)},
             {Rotulo(QStringLiteral("Imposto")), Valor(d.ValImposto)}});
    r.espaco(3);

    // Authentication lines are wrapped to the room left beside the labels.
    const double largura = Relatorio::kLargura - kRotulo;
    std::vector<Linha> recepcao{
        {{QStringLiteral("Recepção"), 0, Qt::AlignLeft, true, 10, false}},
        {Rotulo(QStringLiteral("Recebida em")),
         Valor(d.rcbDtHrRec.isValid() ? d.rcbDtHrRec.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))
                                      : QString())},
        {Rotulo(QStringLiteral("Vencimento")), Valor(FormatDate(d.rcbDtVenc))}};
    const std::vector<QString> aut = QuebraTexto(d.rcbAut, largura, kPontos, true);
    // At least one line is emitted, so the "Autenticação" label still shows when the text is
    // empty; only the first line carries the label. For example, a text wrapped into three pieces
    // gives one labelled line and two unlabelled ones.
    for (size_t i = 0; i < std::max<size_t>(aut.size(), 1); ++i)
        recepcao.push_back({Rotulo(i == 0 ? QStringLiteral("Autenticação") : QString()),
                            Valor(i < aut.size() ? aut[i] : QString())});
    r.bloco(recepcao);
}

std::optional<Relatorio> RelatorioRecibos(Database& db, const std::vector<ChaveRecibo>& chaves,
                                          QString* why) {
    const std::vector<DadosRecibo> dados = LoadDadosRecibos(db, chaves);
    // The data keeps the keys' order and leaves out a key without receipt.
    size_t j = 0;
    // Keys and data advance together: for keys A, B, C with data A, C, A matches and moves on,
    // then B is compared with C, fails, and B is reported as having no receipt.
    for (const ChaveRecibo& k : chaves) {
        if (j < dados.size() && Do(dados[j], k)) {
            ++j;
            continue;
        }
        if (why)
            *why = QStringLiteral("Não existe o recibo de entrega da declaração %1.")
                       .arg(DescreveChaveRecibo(k));
        return std::nullopt;
    }
    Relatorio r;
    // Layout starts only after every key has been matched, so the result never holds part of a
    // batch.
    for (const DadosRecibo& d : dados) MontaRecibo(r, d);
    return r;
}

bool ImprimeRecibos(Database& db, const std::vector<ChaveRecibo>& chaves, QPagedPaintDevice& device,
                    QString* why) {
    const std::optional<Relatorio> r = RelatorioRecibos(db, chaves, why);
    // The reason has already been set by RelatorioRecibos here.
    if (!r) return false;
    if (r->desenha(device)) return true;
    if (why) *why = QStringLiteral("Não foi possível imprimir o recibo de entrega.");
    return false;
}

bool GravaRecibosPdf(Database& db, const std::vector<ChaveRecibo>& chaves, const QString& file,
                     int* paginas, QString* why) {
    const std::optional<Relatorio> r = RelatorioRecibos(db, chaves, why);
    if (!r) return false;
    if (!r->gravaPdf(file, QStringLiteral("Recibo de Entrega"), why)) return false;
    // The page count is given only after the file was written; on failure it is left untouched.
    if (paginas) *paginas = int(r->paginas().size());
    return true;
}

}  // namespace vardo
