/*
 * Lays out printed monthly declarations on the shared Relatorio engine. Each bookkeeping of a
 * declaration gets a new page with its own header. Every section that has records is then printed:
 * most as a table whose Coluna list comes from LayoutSecao, section 4 as coupon-machine counters,
 * and sections 5 and 13 as label/value blocks from their first record. A calculation summary
 * closes each bookkeeping, and a compensation summary closes the declaration. Mostra turns a
 * record field into text according to its Fmt, and Numerica decides right alignment.
 * RelatorioDclMensais loads the keys one by one, and ImprimeDclMensais and GravaDclMensaisPdf
 * paint the result or write it to a PDF.
 */
#include "print/RelatorioMensal.h"

#include "model/Bookkeeping.h"
#include "print/DadosDeclaracaoMensal.h"
#include "rules/Competencia.h"
#include "rules/FormatFloat.h"
#include "rules/Validacoes.h"

#include <cmath>

namespace vardo {

namespace {

const QString kMoeda = QStringLiteral("#,0.00");
constexpr double kCorpo = 7;  // font of the rows

// How a column shows its field.
enum class Fmt { Texto, Data, Moeda, Aliq, Quatro, Insc, CNPJ, Contador, Caixa };

// campo is the record field read for the column. largura is in mm, and 0 takes the rest of the
// row. With suprimeRepetidos, a value equal to the previous row's value is left blank.
struct Coluna {
    const char* titulo;
    const char* campo;
    Fmt fmt;
    double largura;
    bool suprimeRepetidos = false;
};

// Heading spanning some columns above the headings row: text and width.
struct Grupo {
    const char* titulo;
    double largura;
};

struct Layout {
    std::vector<Coluna> colunas;
    std::vector<Grupo> grupos;  // empty: one headings row
};

// Text is trimmed. Moeda, Aliq, Quatro and Insc print nothing for a null value.
QString Mostra(const QVariant& v, Fmt fmt) {
    switch (fmt) {
        case Fmt::Texto:
            return v.toString().trimmed();
        case Fmt::Data:
            return FormatDate(v.toDate());
        case Fmt::Moeda:
            return v.isNull() ? QString() : FormatFloat(kMoeda, v.toDouble());
        case Fmt::Aliq:
            return v.isNull() ? QString() : FormatFloat(QStringLiteral("#0.00"), v.toDouble());
        case Fmt::Quatro:
            return v.isNull() ? QString() : FormatFloat(QStringLiteral("#,0.0000"), v.toDouble());
        case Fmt::Insc:
            // An inscription of 0 is blank just like a null one.
            return v.isNull() || v.toInt() == 0
                       ? QString()
                       : FormatFloat(QStringLiteral("000000'-'0'-'0"), v.toDouble());
        case Fmt::CNPJ:
            return FormataCNPJCPF(v);
        case Fmt::Contador: {
            // "#,0.00;(#,0.00);": negatives in brackets, zero left blank.
            const double x = v.toDouble();
            if (x == 0) return {};
            const QString s = FormatFloat(kMoeda, std::abs(x));
            return x < 0 ? QLatin1Char('(') + s + QLatin1Char(')') : s;
        }
        case Fmt::Caixa:
            return {};
    }
    return {};
}

// Used for both the heading's and the values' alignment. Insc and CNPJ are not in the list, so
// they stay left-aligned.
bool Numerica(Fmt f) {
    return f == Fmt::Moeda || f == Fmt::Aliq || f == Fmt::Quatro || f == Fmt::Contador;
}

// The document columns many sections share.
std::vector<Coluna> Doc(const char* valor = "Valor Serviço", const char* campoValor = nullptr,
                        bool prestados = true) {
    std::vector<Coluna> c{{"Data", prestados ? "svpDtDoc" : "svtDtDoc", Fmt::Data, 17},
                          {"Espécie", "EspecieDoc", Fmt::Texto, 34},
                          {"Série", prestados ? "svpSerDoc" : "svtSerDoc", Fmt::Texto, 10},
                          {"Número", prestados ? "svpNumDoc" : "svtNumDoc", Fmt::Texto, 20}};
    if (valor)
        c.push_back({valor, campoValor ? campoValor : (prestados ? "svpValServ" : "svtValTot"),
                     Fmt::Moeda, 24});
    return c;
}

// Appends b to a copy of a and returns it; a caller's vector is never modified in place.
std::vector<Coluna> Mais(std::vector<Coluna> a, std::initializer_list<Coluna> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The inscription then the CNPJ/CPF columns (19 + 28 mm). The headings can be overridden for
// sections that call the other party a supplier.
std::vector<Coluna> Prestador(const char* cnpj = "CNPJ/CPF",
                              const char* insc = "Prestador Insc. Mun.") {
    return {{insc, "svtPrestInscMun", Fmt::Insc, 19}, {cnpj, "svtPrestCNPJCPF", Fmt::CNPJ, 28}};
}

// Sections 1..25 as tables; sections 4, 5 and 13 have layouts of their own.
Layout LayoutSecao(int n) {
    switch (n) {
        case 1:
            return {Mais(Doc(), {{"Alíq.", "svpImpAliq", Fmt::Aliq, 11},
                                 {"Imposto Valor", "svpImpValor", Fmt::Moeda, 21},
                                 {"Valor", "svpSTValor", Fmt::Moeda, 20},
                                 {"Inscr. Mun.", "svpSTInscMun", Fmt::Insc, 19}}),
                    {{"", 137}, {"Imposto retido por ST", 41}}};
        case 2:
        case 3: {
            std::vector<Coluna> c = Prestador();
            // Espécie is found by its 34 mm width and narrowed to 22 so the extra provider columns
            // fit. The section-2 row then takes 19+28+17+22+10+20+24+9+20+18 = 187 mm.
            for (Coluna d : Doc("Valor Serviço", nullptr, false)) {
                if (d.largura == 34) d.largura = 22;
                c.push_back(d);
            }
            c = Mais(c, {{"Alíq.", "svtAliqST", Fmt::Aliq, 9},
                         {"Imposto Retido Valor ST", "svtValST", Fmt::Moeda, 20},
                         {"Valor RS", "svtValRS", Fmt::Moeda, 18}});
            if (n == 3) {
                // Section 3 first shrinks every column to 80% and then adds two columns: 187 × 0.8
                // = 149.6 mm, plus 20 + 18, gives 187.6 mm, still within the 197.3 mm page width.
                for (Coluna& x : c) x.largura *= 0.8;
                c = Mais(c, {{"Tipo Serviço", "TipoServico", Fmt::Texto, 20},
                             {"Valor ST", "TotImp", Fmt::Moeda, 18}});
            }
            return {c, {}};
        }
        case 6:
            return {{{"Unidade", "ualNumUnid", Fmt::Texto, 13},
                     {"Fração", "ualFracIdeal", Fmt::Quatro, 15},
                     {"Quota Terreno", "ualQtTerr", Fmt::Moeda, 18},
                     {"Data Venda", "ualDtVenda", Fmt::Data, 17},
                     {"Valor Venda", "ualValVenda", Fmt::Moeda, 20},
                     {"Empreitada Total Contratado", "ualEmpTotal", Fmt::Moeda, 24},
                     {"Realiz. no Mês", "ualEmpReal", Fmt::Moeda, 20},
                     {"Deduções", "ualDeducoes", Fmt::Moeda, 20},
                     {"Base Cálculo", "ualBaseCalc", Fmt::Moeda, 22},
                     {"Imposto Devido", "ualImpDev", Fmt::Moeda, 22}},
                    {}};
        case 7:
            // When consecutive records share the same provider, only the first of them shows its
            // inscription, CNPJ/CPF and name.
            return {Mais({{"Insc. Mun.", "svtPrestInscMun", Fmt::Insc, 18, true},
                          {"CNPJ/CPF", "svtPrestCNPJCPF", Fmt::CNPJ, 27, true},
                          {"Nome", "svtPrestNome", Fmt::Texto, 45, true}},
                         {{"Data", "svtDtDoc", Fmt::Data, 17},
                          {"Espécie", "EspecieDoc", Fmt::Texto, 26},
                          {"Série", "svtSerDoc", Fmt::Texto, 10},
                          {"Número", "svtNumDoc", Fmt::Texto, 20},
                          {"Valor Serviço", "svtValTot", Fmt::Moeda, 24}}),
                    {}};
        case 8:
            return {{{"Prefixo", "vclPrefixo", Fmt::Texto, 30}}, {}};
        case 9:
            return {{{"CNPJ/CPF", "CICFormatado", Fmt::Texto, 30},
                     {"Nome", "prfNome", Fmt::Texto, 70},
                     {"Núm. Reg.", "prfNumReg", Fmt::Texto, 27},
                     {"Órgão", "prfOrgao", Fmt::Texto, 20},
                     {"Formação", "prfForm", Fmt::Texto, 50}},
                    {}};
        case 10:
            return {Mais(Doc(), {{"Passagens Aéreas", "svpPassAer", Fmt::Moeda, 24},
                                 {"Diárias", "svpDiarias", Fmt::Moeda, 22},
                                 {"Total", "Total", Fmt::Caixa, 22}}),
                    {{"", 105}, {"Deduções", 68}}};
        case 11:
            return {{{"Compet.", "CompetFormatada", Fmt::Texto, 15},
                     {"Data", "cmpDtDoc", Fmt::Data, 16},
                     {"Espécie", "EspecieDoc", Fmt::Texto, 24},
                     {"Série", "cmpSerie", Fmt::Texto, 9},
                     {"Número", "cmpNumDoc", Fmt::Texto, 13},
                     {"Valor Informado", "cmpValInf", Fmt::Moeda, 23},
                     {"Correto", "cmpValCorreto", Fmt::Moeda, 23},
                     {"Alíquota Inf.", "cmpAliqInf", Fmt::Aliq, 19},
                     {"Correta", "cmpAliqCorreta", Fmt::Aliq, 12},
                     {"Imp. a comp.", "cmpImpComp", Fmt::Moeda, 23}},
                    {}};
        case 12:
            return {{{"Código da Conta", "mcsCodCta", Fmt::Texto, 40},
                     {"Nome da Conta", "mcsNomeConta", Fmt::Texto, 70},
                     {"Alíq.", "mcsAliq", Fmt::Aliq, 15},
                     {"Saldo Mês Anterior", "mcsSldMesAnt", Fmt::Moeda, 30},
                     {"Saldo Mês Atual", "mcsSldMesAtual", Fmt::Moeda, 30}},
                    {}};
        case 14:
            return {Mais(Prestador("CNPJ", "Fornecedor Insc. Mun."),
                         {{"Data", "svtDtDoc", Fmt::Data, 17},
                          {"Espécie", "EspecieDoc", Fmt::Texto, 30},
                          {"Série", "svtSerDoc", Fmt::Texto, 10},
                          {"Número", "svtNumDoc", Fmt::Texto, 20},
                          {"Valor Total", "svtValTot", Fmt::Moeda, 24},
                          {"Valor Dedutível", "svtValDed", Fmt::Moeda, 24}}),
                    {}};
        case 15:
            return {Mais(Prestador("CNPJ", "Fornecedor Insc. Mun."),
                         {{"Data", "svtDtDoc", Fmt::Data, 17},
                          {"Espécie", "EspecieDoc", Fmt::Texto, 30},
                          {"Série", "svtSerDoc", Fmt::Texto, 10},
                          {"Número", "svtNumDoc", Fmt::Texto, 20},
                          {"Valor Subempreitada", "svtValTot", Fmt::Moeda, 28}}),
                    {}};
        case 16:
            return {Doc(), {}};
        case 17:
            return {Mais(Doc("Valor"), {{"Tomador CNPJ / CPF", "svpCNPJCPFTom", Fmt::CNPJ, 30},
                                        {"Município", "svpMun", Fmt::Texto, 32},
                                        {"UF", "svpUF", Fmt::Texto, 8}}),
                    {}};
        case 18:
            return {Doc(nullptr), {}};
        case 19:
        case 21: {
            // Section 19 adds the material and payment-date columns and narrows Espécie to 14 mm.
            // Section 21 keeps Espécie at 22 mm and uses slightly different headings.
            std::vector<Coluna> c = Prestador(n == 19 ? "CNPJ" : "CNPJ/CPF");
            if (n == 19) c.push_back({"Mat. Obra", "svtMatObra", Fmt::Texto, 12});
            c = Mais(c, {{"Data", "svtDtDoc", Fmt::Data, 15},
                         {"Espécie", "EspecieDoc", Fmt::Texto, n == 19 ? 14.0 : 22.0},
                         {"Série", "svtSerDoc", Fmt::Texto, 8},
                         {"Número", "svtNumDoc", Fmt::Texto, 14},
                         {"Valor Serviço", "svtValTot", Fmt::Moeda, 19}});
            if (n == 19) c.push_back({"Dt. Pgto.", "svtDtPag", Fmt::Data, 15});
            c = Mais(c, {{"Alíq.", "AliqMostrada", Fmt::Aliq, 9},
                         {n == 19 ? "Imposto Retido Subst.Trib." : "Imposto Retido Subst. Trib.",
                          "svtValST", Fmt::Moeda, 17},
                         {n == 19 ? "Resp.Solid." : "Resp. Solid.", "svtValRS", Fmt::Moeda, 15},
                         {"CPOM", "svtValCPOM", Fmt::Moeda, 15}});
            return {c, {}};
        }
        case 20:
            return {{{"Competência", "Competencia", Fmt::Texto, 17},
                     {"UFM", "micValUFM", Fmt::Quatro, 18},
                     {"Serviço", "micRecServ", Fmt::Moeda, 22},
                     {"Comércio", "micRecCom", Fmt::Moeda, 22},
                     {"Indústria", "micRecInd", Fmt::Moeda, 22},
                     {"Financ.", "micRecFin", Fmt::Moeda, 22},
                     {"Outros", "micOutRec", Fmt::Moeda, 22},
                     {"Total", "Total", Fmt::Moeda, 24},
                     {"Total UFM", "TotalUFM", Fmt::Moeda, 22}},
                    {{"", 35}, {"Receitas", 110}}};
        case 22:
            return {Mais(Doc(), {{"N° do Tíquete", "svpNuTiq", Fmt::Texto, 22}}), {}};
        case 23:
            return {{{"Valor Serviço", "escValBaseCalc", Fmt::Moeda, 40},
                     {"Imposto", "escImpRespProp", Fmt::Moeda, 40},
                     {"Imposto retido por ST", "escImpST", Fmt::Moeda, 40}},
                    {}};
        case 24:
            return {{{"Valor Serviço", "escValRecBruta", Fmt::Moeda, 40},
                     {"Deduções e descontos incondicionados", "escValDedLeg", Fmt::Moeda, 60}},
                    {}};
        case 25:
            return {
                {{"Imposto retido de contribuinte substituído", "escImpRetSubst", Fmt::Moeda, 70}},
                {}};
        // Any section without a layout here gets no columns; sections 4, 5 and 13 never reach this
        // function.
        default:
            return {};
    }
}

const char* TituloSecao(int n) {
    // Indexed by section number minus one, so n must be from 1 to kSecoesMensal. Entry 2 is null
    // because that title comes from the bookkeeping.
    static const char* const kTitulos[kSecoesMensal] = {
        "Serviços Prestados",
        nullptr,  // by the bookkeeping
        "Serviços Tomados Dedutíveis",
        "Serviços Prestados p/Máquina",
        "Outras Despesas",
        "Unidades Alienadas",
        "Outros Serviços Tomados",
        "Identificação dos Veículos",
        "Identificação dos Profissionais",
        "Deduções Legais",
        "Compensação",
        "Serviços Prestados",
        "Gastos Com Pessoal",
        "Deduções de Material",
        "Deduções de Serviços",
        "Serviços Prestados Sem Incidência de Imposto",
        "Serviços Tributados em Outro Município",
        "Documentos Cancelados",
        "Serviços Tomados ",
        "Outras Receitas",
        "Outros Serviços Tomados",
        "Serviços Prestados Sem Incidência de Imposto",
        "Totais Serviços Prestados NFSE",
        "Totais Deduções Legais NFSE",
        "Totais Serviços Tomados NFSE",
    };
    // Calling this with 2 returns nullptr. MontaDeclaracaoMensal avoids that by using
    // tituloSecao2.
    return kTitulos[n - 1];
}

// Same cell builder as the annual report, but with the row font of this file.
Celula Texto(const QString& t, double w, bool bold = false, double pt = kCorpo,
             Qt::Alignment a = Qt::AlignLeft) {
    return {t, w, a, bold, pt, false};
}
Celula Valor(const QString& t, double w, bool bold = false) {
    return {t, w, Qt::AlignRight, bold, kCorpo, false};
}

// The draft mark appears large in the page header and at the right of every section and summary
// title.
QString Rascunho(const DeclaracaoMensalImpressa& d) {
    return d.rascunho ? QStringLiteral("Rascunho") : QString();
}

// The title takes 150 mm, and the draft mark is right-aligned in the remaining width.
Linha TituloLinha(const QString& titulo, const DeclaracaoMensalImpressa& d) {
    return {Texto(titulo, 150, true, 8.5), Texto(Rascunho(d), 0, true, 8.5, Qt::AlignRight)};
}

// The header rows repeat on every page of this bookkeeping until the next novaPagina. The
// declarant row's fixed widths add up to 14+22+36+77+15 = 164 mm. For civil construction, the last
// row also gets the site number and its address.
std::vector<Linha> Cabecalho(const DeclaracaoMensalImpressa& d, const EscrituracaoMensal& e) {
    const QString insc = FormatFloat(QStringLiteral("000000'-'0'-'0"), d.chave.inscMun);
    std::vector<Linha> c;
    c.push_back({Texto(QStringLiteral("Prefeitura de Quelmar"), 60, false, 9),
                 Texto(Rascunho(d), 77, true, 26, Qt::AlignHCenter)});
    c.push_back({Texto(QStringLiteral("Declaração Mensal - VARDO"), 0, true, 11)});
    c.push_back({Texto(QStringLiteral(" Identificação do Declarante "), 0, true, 8)});
    c.push_back({Texto(QStringLiteral("Inscrição"), 14), Texto(insc, 22, true),
                 Texto(QStringLiteral("Nome Empresarial \\ Nome"), 36), Texto(d.ctrNome, 77, true),
                 Texto(QStringLiteral("CNPJ / CPF"), 15), Texto(d.ctrCNPJCPF, 0, true)});
    Linha esc{Texto(e.TipoEscritura, 110, true, 8), Texto(d.Competencia, 25, true, 8)};
    if (e.chave.tipoEsc == TipoEsc::CCiv) {
        esc.push_back(Texto(QStringLiteral("Obra: %1").arg(e.chave.subDecl), 20));
        esc.push_back(Texto(e.obrEnd, 0));
    }
    c.push_back(esc);
    return c;
}

void Tabela(Relatorio& r, const DeclaracaoMensalImpressa& d, const QString& titulo, const Layout& l,
            const std::vector<QSqlRecord>& linhas) {
    std::vector<Linha> cab;
    // The group row goes above the headings row. Both are part of the section's headings, so both
    // repeat on every page the table continues on.
    if (!l.grupos.empty()) {
        Linha g;
        for (const Grupo& x : l.grupos)
            g.push_back(Texto(QString::fromUtf8(x.titulo), x.largura, true, 6.5, Qt::AlignHCenter));
        cab.push_back(g);
    }
    Linha h;
    for (const Coluna& c : l.colunas)
        h.push_back(Texto(QString::fromUtf8(c.titulo), c.largura, true, 6.5,
                          Numerica(c.fmt) ? Qt::AlignRight : Qt::AlignLeft));
    cab.push_back(h);
    r.secao(TituloLinha(titulo, d), cab);
    // Holds the previous row's value per column. It starts empty, so the first row shows its
    // values unless they are themselves empty.
    std::vector<QString> anterior(l.colunas.size());
    for (const QSqlRecord& rec : linhas) {
        Linha row;
        for (size_t i = 0; i < l.colunas.size(); ++i) {
            const Coluna& c = l.colunas[i];
            QString t = Mostra(rec.value(QLatin1String(c.campo)), c.fmt);
            // anterior keeps the real text, not the blanked one, so a run of repeats stays blank.
            // For example, A, A, A, B prints A, blank, blank, B. If the cleared text were stored
            // instead, the third A would be compared with a blank and printed again.
            if (c.suprimeRepetidos) {
                const QString visto = anterior[i];
                anterior[i] = t;
                if (t == visto) t.clear();
            }
            Celula cel = Numerica(c.fmt) ? Valor(t, c.largura) : Texto(t, c.largura);
            // Only Caixa columns are framed, and Mostra gives them no text.
            cel.caixa = c.fmt == Fmt::Caixa;
            row.push_back(cel);
        }
        r.linha(row);
    }
    r.fimSecao();
}

// Coupon machines: each machine's counter numbers, then its days.
void Cupom(Relatorio& r, const DeclaracaoMensalImpressa& d, const std::vector<QSqlRecord>& linhas) {
    // The ten counters and values are 15.5 mm each (155 mm). Together with the 18 + 10 mm machine
    // and day columns, the row is 183 mm.
    const double w = 15.5;
    Linha h{Texto(QStringLiteral("Máq."), 18, true, 6.5),
            Texto(QStringLiteral("Dia"), 10, true, 6.5)};
    r.secao(TituloLinha(QString::fromUtf8(TituloSecao(4)), d), {h});
    QString maquina;
    bool primeira = true;
    for (const QSqlRecord& rec : linhas) {
        const QString m = rec.value(QStringLiteral("maqNum")).toString().trimmed();
        // A "Contadores" row is printed whenever the trimmed machine number changes. primeira
        // forces one before the first record even if that record's machine number is empty, which
        // would otherwise match the empty starting value.
        if (primeira || m != maquina) {
            Linha g{Texto(QStringLiteral("Contadores"), 28, true)};
            for (int i = 1; i <= 10; ++i)
                g.push_back(
                    Texto(rec.value(QStringLiteral("maqNumCtd%1").arg(i)).toString().trimmed(), w,
                          true, kCorpo, Qt::AlignRight));
            r.linha(g);
        }
        // The machine number shows only on its first day row; its later days leave the cell blank.
        Linha row{Texto(primeira || m != maquina ? m : QString(), 18),
                  Texto(rec.value(QStringLiteral("mqdDia")).toString(), 10)};
        for (int i = 1; i <= 10; ++i)
            row.push_back(
                Valor(Mostra(rec.value(QStringLiteral("val%1").arg(i)), Fmt::Contador), w));
        r.linha(row);
        maquina = m;
        primeira = false;
    }
    r.fimSecao();
}

// A label/value block: the label, its value (an empty box when `caixa`).
struct Par {
    // With campo set, the value is printed as currency. With no campo, caixa chooses between an
    // empty framed box (a subtotal to be filled in) and a label alone (a heading line).
    QString rotulo;
    const char* campo;  // nullptr: a label alone or an empty box
    bool caixa = false;
};

void Pares(Relatorio& r, const DeclaracaoMensalImpressa& d, const QString& titulo,
           const QSqlRecord& rec, const std::vector<Par>& pares) {
    std::vector<Linha> b{TituloLinha(titulo, d)};
    for (const Par& p : pares) {
        Linha l{Texto(p.rotulo, 110)};
        if (p.campo)
            l.push_back(Valor(Mostra(rec.value(QLatin1String(p.campo)), Fmt::Moeda), 30));
        else if (p.caixa)
            l.push_back({QString(), 30, Qt::AlignRight, false, kCorpo, true});
        b.push_back(l);
    }
    r.bloco(b);
}

// Title lines from the resumo are bold and full width. Other lines are indented by four spaces and
// formatted with the line's own pattern. The microenterprise rows appear only for that bookkeeping
// type when a desenquadramento exists.
void Resumo(Relatorio& r, const DeclaracaoMensalImpressa& d, const EscrituracaoMensal& e) {
    std::vector<Linha> b{
        TituloLinha(QStringLiteral("Resumo de Cálculo"), d),
        {Texto(QStringLiteral("Escrituração :"), 22), Texto(e.TipoEscritura, 0, true)}};
    for (const LinhaResumoMensal& l : e.resumo) {
        if (l.titulo)
            b.push_back({Texto(l.rotulo, 0, true)});
        else
            b.push_back({Texto(QStringLiteral("    ") + l.rotulo, 110),
                         Valor(FormatFloat(l.formato, l.valor), 40)});
    }
    if (e.impostoDeclaradoAMaior)
        b.push_back({Texto(QStringLiteral("Imposto Declarado a Maior"), 110),
                     Valor(FormatFloat(kMoeda, *e.impostoDeclaradoAMaior), 40)});
    if (e.chave.tipoEsc == TipoEsc::MicEmp && d.desenquadramento) {
        b.push_back(
            {Texto(QStringLiteral("Microempresa com  Desenquadramento Efetuado"), 0, true)});
        b.push_back({Texto(QStringLiteral("Data da ocorrência"), 40), Texto(d.DtDesenq, 30),
                     Texto(d.motivoDesenq, 0)});
        b.push_back({Texto(QStringLiteral("Receita Tributável"), 40),
                     Valor(Mostra(d.dcl.value(QStringLiteral("dcmRecTribMe")), Fmt::Moeda), 30)});
        b.push_back({Texto(QStringLiteral("Aliquota"), 40),
                     Valor(Mostra(d.dcl.value(QStringLiteral("dcmAliqMe")), Fmt::Aliq), 30)});
    }
    // The gap comes before the block and is dropped if it falls at the bottom of a page. The block
    // itself stays on one page unless it is taller than a page.
    r.espaco(2);
    r.bloco(b);
}

// Called once per declaration, after the summaries of all its bookkeepings. The last row is bold
// at 8 pt.
void Fim(Relatorio& r, const DeclaracaoMensalImpressa& d) {
    // The balances print as figures even before the first calculation.
    auto v = [&](const char* campo) {
        return FormatFloat(kMoeda, d.dcl.value(QLatin1String(campo)).toDouble());
    };
    r.espaco(3);
    r.bloco(
        {{Texto(QStringLiteral("Resumo de Compensação (exceto construção civil)"), 0, true, 8.5)},
         {Texto(QStringLiteral("Saldo Transferido do Mês Anterior"), 110),
          Valor(v("dcmSaldoAtual"), 40)},
         {Texto(QStringLiteral("Imposto a Compensar"), 110), Valor(v("dcmImpAComp"), 40)},
         {Texto(QStringLiteral("Imposto Compensado"), 110), Valor(v("dcmImpComp"), 40)},
         {Texto(QStringLiteral("Saldo a Transferir"), 110), Valor(v("dcmSaldoFinal"), 40)},
         {Texto(QStringLiteral("Total Geral a Recolher "), 110, true, 8),
          Celula{v("dcmTotRec"), 40, Qt::AlignRight, true, 8, false}}});
}

}  // namespace

// Each bookkeeping opens a new page with its own header. Sections with no records are skipped
// entirely, and 1.5 mm of space follows each printed section.
void MontaDeclaracaoMensal(Relatorio& r, const DeclaracaoMensalImpressa& d) {
    for (const EscrituracaoMensal& e : d.escrituracoes) {
        r.novaPagina(Cabecalho(d, e));
        for (int n = 1; n <= kSecoesMensal; ++n) {
            // e.secoes holds one record list per section, indexed by section number minus one.
            const std::vector<QSqlRecord>& linhas = e.secoes[size_t(n - 1)];
            if (linhas.empty()) continue;
            // Section 2's title comes from the bookkeeping, since TituloSecao(2) is null.
            const QString titulo = n == 2 ? e.tituloSecao2 : QString::fromUtf8(TituloSecao(n));
            if (n == 4) {
                Cupom(r, d, linhas);
            } else if (n == 5) {
                // Sections 5 and 13 read only their first record; any further records are not
                // printed.
                Pares(r, d, titulo, linhas.front(),
                      {{QStringLiteral("1) Mão-de-obra própria"), nullptr},
                       {QStringLiteral("a) Salários e adicionais"), "obrSalAdic"},
                       {QStringLiteral("b) Encargos sociais"), "obrEncSoc"},
                       {QStringLiteral("Subtotal"), nullptr, true},
                       {QStringLiteral("2) Serviços tomados de locação de equipamentos"),
                        "obrLocEqp"},
                       {QStringLiteral("3) Outras despesas (taxas, combustível, fretes, etc.)"),
                        "obrOutDesp"},
                       {QStringLiteral("Total"), nullptr, true}});
            } else if (n == 13) {
                Pares(r, d, titulo, linhas.front(),
                      {{QStringLiteral("I - Gastos com Empregados"), nullptr},
                       {QStringLiteral("a) Total da folha de pagamentos"), "gcpTotFolha"},
                       {QStringLiteral("b) Um doze avos do 13º salário"), "gcpDecTerc"},
                       {QStringLiteral("c) Um doze avos das férias"), "gcpFerias"},
                       {QStringLiteral("d) Vale transporte - parcela suportada pela empresa"),
                        "gcpValeTransp"},
                       {QStringLiteral("e) Vale refeição - parcela suportada pela empresa"),
                        "gcpValeRef"},
                       {QStringLiteral("f) Valores relativos à rescisão do contrato de trabalho"),
                        "gcpRescCTrab"},
                       {QStringLiteral("Total I"), nullptr, true},
                       {QStringLiteral("II - Encargos de Previdência Social"), "gcpEncPrevSoc"},
                       {QStringLiteral("III - Encargos com FGTS"), "gcpEncFGTS"},
                       {QStringLiteral("Total (I + II + III)"), nullptr, true}});
            } else {
                Tabela(r, d, titulo, LayoutSecao(n), linhas);
            }
            r.espaco(1.5);
        }
        Resumo(r, d, e);
    }
    Fim(r, d);
}

std::optional<Relatorio> RelatorioDclMensais(Database& db, const ListCache& lists,
                                             const std::vector<DeclarationKey>& keys,
                                             QString* why) {
    // A single loader is shared by all the keys.
    DadosDeclaracaoMensal dados(db, lists);
    Relatorio r;
    // Declarations are loaded and laid out one key at a time. The first missing key stops the
    // loop, and the half-built report is discarded, so nothing is returned.
    for (const DeclarationKey& k : keys) {
        const std::optional<DeclaracaoMensalImpressa> d = dados.carrega(k);
        if (!d) {
            if (why)
                *why = QStringLiteral("Não existe a declaração mensal %1 de %2, sequência %3.")
                           .arg(FormatFloat(QStringLiteral("000000'-'0'-'0"), k.inscMun),
                                CompetPorExtenso(k.compet))
                           .arg(k.seq);
            return std::nullopt;
        }
        // Declarations are appended in key order, each starting on its own page.
        MontaDeclaracaoMensal(r, *d);
    }
    return r;
}

bool ImprimeDclMensais(Database& db, const ListCache& lists,
                       const std::vector<DeclarationKey>& keys, QPagedPaintDevice& device,
                       QString* why) {
    // On failure, why already names the missing declaration and is left as it is.
    const std::optional<Relatorio> r = RelatorioDclMensais(db, lists, keys, why);
    if (!r) return false;
    if (r->desenha(device)) return true;
    // Reached only when every declaration was found but the device cannot be painted on.
    if (why) *why = QStringLiteral("Não foi possível imprimir a declaração mensal.");
    return false;
}

bool GravaDclMensaisPdf(Database& db, const ListCache& lists,
                        const std::vector<DeclarationKey>& keys, const QString& file, int* paginas,
                        QString* why) {
    const std::optional<Relatorio> r = RelatorioDclMensais(db, lists, keys, why);
    if (!r) return false;
    // gravaPdf fills why with its own reason when the file cannot be written.
    if (!r->gravaPdf(file, QStringLiteral("Declaração Mensal"), why)) return false;
    // paginas() repeats the layout pass to count the pages. The count is given only after a
    // successful write.
    if (paginas) *paginas = int(r->paginas().size());
    return true;
}

}  // namespace vardo
