/*
 * Builds the printed annual declaration on the shared Relatorio engine. MontaDeclaracaoAnual opens
 * a page with a repeating header, then calls the section helpers in a fixed order; each helper
 * appends label/value blocks or tables to the same Relatorio. RelatorioDclAnuais loads the data
 * for every key in one call and checks, in key order, that each key was found. Only then does it
 * lay out the declarations, so a missing key leaves no partial report. ImprimeDclAnuais and
 * GravaDclAnuaisPdf build that report and then paint it on a device or write it to a PDF.
 */
#include "print/RelatorioDeclaracaoAnual.h"

#include "print/DadosDeclaracaoAnual.h"
#include "rules/FormatFloat.h"

#include <QDate>

namespace vardo {

namespace {

// kCorpo is the font size, in points, of the body rows. kRotulo is the width, in mm, of the label
// column in every Pares block.
constexpr double kCorpo = 7.5;
constexpr double kRotulo = 70;
const QString kMoeda = QStringLiteral("#,0.00");

// Takes bold before size before alignment, then reorders them into Celula's field order (text,
// width, alignment, bold, points, frame). The cell is never framed.
Celula Texto(const QString& t, double w, bool negrito = false, double pt = kCorpo,
             Qt::Alignment a = Qt::AlignLeft) {
    return {t, w, a, negrito, pt, false};
}

// Moeda, Inteiro and Data all turn a null variant into an empty string, so a field that was never
// filled in prints blank instead of as a zero.
QString Moeda(const QVariant& v) {
    return v.isNull() ? QString() : FormatFloat(kMoeda, v.toDouble());
}

QString Inteiro(const QVariant& v) {
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

QString Data(const QVariant& v) {
    return v.isNull() ? QString() : FormatDate(v.toDate());
}

// Width 0 lets the title take the whole row; it is bold at 9 pt.
Linha Titulo(const QString& t) {
    return {Texto(t, 0, true, 9)};
}

// A label/value block under a title; the values in bold.
void Pares(Relatorio& r, const QString& titulo,
           const std::vector<std::pair<QString, QString>>& pares) {
    // The title is the block's first row, so bloco keeps it on the same page as its pairs. The 3
    // mm gap after the block separates sections and is dropped at the bottom of a page.
    std::vector<Linha> b{Titulo(titulo)};
    for (const auto& [rotulo, valor] : pares)
        b.push_back({Texto(rotulo, kRotulo), Texto(valor, 0, true)});
    r.bloco(b);
    r.espaco(3);
}

// Heading text, width in mm (0 takes the rest of the row), and an alignment used for both the
// heading and the values below it.
struct Coluna {
    const char* titulo;
    double largura;
    Qt::Alignment alinhamento = Qt::AlignLeft;
};

// A table: title, one headings row, one row per entry.
void Tabela(Relatorio& r, const QString& titulo, const std::vector<Coluna>& colunas,
            const std::vector<QStringList>& linhas) {
    // Returning before secao means a table with no entries prints neither its title nor its
    // headings.
    if (linhas.empty()) return;
    Linha cab;
    for (const Coluna& c : colunas)
        cab.push_back(Texto(QString::fromUtf8(c.titulo), c.largura, true, 7, c.alinhamento));
    r.secao(Titulo(titulo), {cab});
    for (const QStringList& valores : linhas) {
        Linha l;
        // The loop runs over the columns, not the values. QStringList::value gives an empty string
        // past the end, so a short entry yields blank cells and surplus values are ignored.
        for (size_t i = 0; i < colunas.size(); ++i)
            l.push_back(Texto(valores.value(int(i)), colunas[i].largura, false, kCorpo,
                              colunas[i].alinhamento));
        r.linha(l);
    }
    r.fimSecao();
    r.espaco(3);
}

// These rows are repeated on every page of this declaration. Relatorio prints "Pag. n/total" at
// the right of the first row. In the third row the fixed widths add up to 14+22+38+70+18 = 162 mm,
// and the CNPJ/CPF value takes the remaining width of the page.
std::vector<Linha> Cabecalho(const DadosDeclaracaoAnual& d) {
    const QVariantMap& c = d.cadContrib;
    return {
        {Texto(QStringLiteral("Prefeitura de Quelmar"), 0, false, 9)},
        {Texto(QStringLiteral("Declaração Fiscal Anual - VARDO"), 0, true, 11)},
        {Texto(QStringLiteral("Inscrição"), 14),
         Texto(FormatFloat(QStringLiteral("000000'-'0'-'0"), d.chave.inscMun), 22, true),
         Texto(QStringLiteral("Nome Empresarial \\ Nome"), 38),
         Texto(c.value(QStringLiteral("ctrNome")).toString(), 70, true),
         Texto(QStringLiteral("CNPJ / CPF"), 18), Texto(d.CNPJCPFFormatado, 0, true)},
        {Texto(QStringLiteral("Ano Base"), 14), Texto(QString::number(d.chave.anoBase), 22, true),
         Texto(QStringLiteral("Exercício"), 18),
         Texto(Inteiro(d.dclAnual.value(QStringLiteral("dcaExerc"))), 19, true),
         Texto(QStringLiteral("Sequência"), 18), Texto(QString::number(d.chave.seq), 0, true)}};
}

void Identificacao(Relatorio& r, const DadosDeclaracaoAnual& d) {
    const QVariantMap& c = d.cadContrib;
    // A field absent from the map gives an invalid QVariant, which converts to an empty string.
    auto v = [&](const char* campo) { return c.value(QLatin1String(campo)).toString(); };
    QStringList rua{v("ctrEndRua"), v("ctrEndNum"), v("ctrEndCompl")};
    // removeAll(QString()) also removes empty strings, because a null QString compares equal to an
    // empty one. Without it, join would leave stray separators: street "Rua A" with no number or
    // complement becomes "Rua A" and not "Rua A, , ".
    rua.removeAll(QString());
    QStringList mun{v("ctrEndMun"), v("ctrEndUF")};
    mun.removeAll(QString());
    Pares(r, QStringLiteral("Dados Cadastrais"),
          {{QStringLiteral("Nome Empresarial \\ Nome"), v("ctrNome")},
           {QStringLiteral("Endereço"), rua.join(QStringLiteral(", "))},
           {QStringLiteral("Bairro"), v("ctrEndBairro")},
           {QStringLiteral("Município / UF"), mun.join(QStringLiteral(" / "))},
           {QStringLiteral("CEP"), d.CEPFormatado},
           {QStringLiteral("Telefone"), v("ctrEndFone")},
           {QStringLiteral("E-mail"), v("ctrEndEMail")},
           {QStringLiteral("CNPJ / CPF"), d.CNPJCPFFormatado},
           {QStringLiteral("Natureza Jurídica"), d.NatJuridica},
           {QStringLiteral("Órgão de Registro"), d.OrgaoRegistro},
           {QStringLiteral("Situação do Estabelecimento"), d.SitEstab},
           {QStringLiteral("Atividade Principal de Serviço"), d.AtivServ},
           {QStringLiteral("Atividade Econômica Preponderante"), d.PrincAtiv}});
}

void Declaracao(Relatorio& r, const DadosDeclaracaoAnual& d) {
    const QVariantMap& a = d.dclAnual;
    // When both dates are blank, the period is blank. When only one is known, the other side of "
    // a " stays empty.
    const QString ini = Data(a.value(QStringLiteral("dcaPerIni")));
    const QString fim = Data(a.value(QStringLiteral("dcaPerFin")));
    Pares(r, QStringLiteral("Declaração"),
          {{QStringLiteral("Finalidade"), d.Finalidade},
           {QStringLiteral("Enquadramento do declarante"), d.Enquadramento},
           {QStringLiteral("Base de cálculo do imposto"), d.BaseCalculo},
           {QStringLiteral("Período declarado"),
            ini.isEmpty() && fim.isEmpty() ? QString() : ini + QStringLiteral(" a ") + fim},
           {QStringLiteral("Exercício"), Inteiro(a.value(QStringLiteral("dcaExerc")))},
           {QStringLiteral("Ano Base"), QString::number(d.chave.anoBase)}});
}

// The twelve months by sector, a total per sector and the grand total.
void Meses(Relatorio& r, const DadosDeclaracaoAnual& d) {
    // The sector fields, in the order of the table's value columns; kN is 5.
    static const char* const kSetores[] = {"iefValServ", "iefValCom", "iefValInd", "iefValFin",
                                           "iefValOut"};
    constexpr size_t kN = std::size(kSetores);
    // totais[i] sums sector i over all months. A null value adds nothing and does not mark the
    // month as having data.
    double totais[kN] = {};
    std::vector<QStringList> linhas;
    for (const MesInfEcoFin& m : d.infEcoFin) {
        QStringList l{m.NomeMes};
        double mes = 0;
        // algum keeps a month's total blank when all five sectors are null, instead of printing
        // zero. Example: Serviços 100 and Comércio 50 with the rest null gives mes = 150. With all
        // five null, the total cell is empty.
        bool algum = false;
        for (size_t i = 0; i < kN; ++i) {
            const QVariant v = m.valores.value(QLatin1String(kSetores[i]));
            l << Moeda(v);
            if (!v.isNull()) {
                algum = true;
                mes += v.toDouble();
                totais[i] += v.toDouble();
            }
        }
        l << (algum ? FormatFloat(kMoeda, mes) : QString());
        linhas.push_back(l);
    }
    // With no months there is no table and no Total Geral block. Once any month exists, the Total
    // row prints every sector sum, including zeros.
    if (linhas.empty()) return;
    // Each sector's yearly sum, then geral as the sum of those five. That equals the sum of the
    // monthly totals.
    QStringList total{QStringLiteral("Total")};
    double geral = 0;
    for (double t : totais) {
        total << FormatFloat(kMoeda, t);
        geral += t;
    }
    total << FormatFloat(kMoeda, geral);
    linhas.push_back(total);
    const Qt::Alignment dir = Qt::AlignRight;
    // The six fixed columns take 6 × 27 = 162 mm, and Total takes the rest of the row.
    Tabela(r, QStringLiteral("Informações Econômico-Financeiras"),
           {{"Mês", 27},
            {"Serviços", 27, dir},
            {"Comércio", 27, dir},
            {"Indústria", 27, dir},
            {"Financeiras", 27, dir},
            {"Outras Receitas", 27, dir},
            {"Total", 0, dir}},
           linhas);
    // The grand total is repeated as its own kept-together row after the table's section ends.
    r.bloco({{Texto(QStringLiteral("Total Geral"), 70, true, 8),
              Texto(FormatFloat(kMoeda, geral), 0, true, 8, Qt::AlignRight)}});
    r.espaco(3);
}

void Contabeis(Relatorio& r, const DadosDeclaracaoAnual& d) {
    const QVariantMap& a = d.dclAnual;
    auto m = [&](const char* campo) { return Moeda(a.value(QLatin1String(campo))); };
    Pares(r, QStringLiteral("Informações Contábeis"),
          {{QStringLiteral("Despesas gerais e administrativas"), m("dcaValDespGerAdm")},
           {QStringLiteral("Despesas com pessoal"), m("dcaValDespPess")},
           {QStringLiteral("Ativo permanente"), m("dcaValAtivoPerm")},
           {QStringLiteral("Capital social"), m("dcaValCapSoc")},
           {QStringLiteral("Empresa esteve inativa durante todo o período"),
            a.value(QStringLiteral("dcaEmpInativa")).toString() == QLatin1String("V")
                ? QStringLiteral("Sim")
                : QStringLiteral("Não")}});
}

void Diversas(Relatorio& r, const DadosDeclaracaoAnual& d) {
    const QVariantMap& a = d.dclAnual;
    auto n = [&](const char* campo) { return Inteiro(a.value(QLatin1String(campo))); };
    // Joined like the addresses, so an empty city or state leaves no dangling " / ".
    QStringList sede{a.value(QStringLiteral("dcaCidSedeMatriz")).toString(),
                     a.value(QStringLiteral("dcaUFSedeMatriz")).toString()};
    sede.removeAll(QString());
    Pares(r, QStringLiteral("Informações Diversas"),
          {{QStringLiteral("Empregados no início do período"), n("dcaNumEmpIni")},
           {QStringLiteral("Empregados no fim do período"), n("dcaNumEmpFin")},
           {QStringLiteral("Característica do imóvel ocupado"), d.CarImvOcup},
           {QStringLiteral("Área física (m²)"),
            d.AreaFisica.isNull() ? QString() : FormatFloat(kMoeda, d.AreaFisica.toDouble())},
           {QStringLiteral("Estabelecimentos no município"), n("dcaNumUnidQLM")},
           {QStringLiteral("Estabelecimentos no restante do estado"), n("dcaNumUnidIntRGS")},
           {QStringLiteral("Estabelecimentos no país"), n("dcaNumUnidPais")},
           {QStringLiteral("Faturamento global no país"),
            Moeda(a.value(QStringLiteral("dcaValFatGlobPais")))},
           {QStringLiteral("Total de empregados no país"), n("dcaNumEmpPais")},
           {QStringLiteral("Cidade / UF da sede da matriz"), sede.join(QStringLiteral(" / "))}});
}

void Pessoas(Relatorio& r, const DadosDeclaracaoAnual& d) {
    std::vector<QStringList> socios;
    // One row per partner. Each of the three tables that follow is skipped by Tabela when its list
    // is empty.
    for (const PessoaAnual& p : d.quadSoc) {
        auto v = [&](const char* c) { return p.valores.value(QLatin1String(c)).toString(); };
        const QVariant partic = p.valores.value(QStringLiteral("qscPartic"));
        socios.push_back({p.CPFFormatado, v("qscNome"),
                          partic.isNull() ? QString() : FormatFloat(kMoeda, partic.toDouble()),
                          v("qscNumReg"), v("qscOrgao"), v("qscForm")});
    }
    Tabela(r, QStringLiteral("Quadro Societário"),
           {{"CNPJ / CPF", 32},
            {"Nome", 58},
            {"Participação (%)", 28, Qt::AlignRight},
            {"Núm. Reg.", 22},
            {"Órgão", 18},
            {"Formação", 0}},
           socios);

    std::vector<QStringList> repres;
    for (const PessoaAnual& p : d.represOrgFaz)
        repres.push_back({p.CPFFormatado, p.valores.value(QStringLiteral("repNome")).toString(),
                          p.valores.value(QStringLiteral("repCargo")).toString()});
    Tabela(r, QStringLiteral("Representantes perante a Fazenda"),
           {{"CPF", 32}, {"Nome", 80}, {"Cargo", 0}}, repres);

    std::vector<QStringList> contadores;
    for (const PessoaAnual& p : d.contResp) {
        auto v = [&](const char* c) { return p.valores.value(QLatin1String(c)).toString(); };
        // Unlike the declarant's address, the accountant's address line also folds in the
        // neighbourhood.
        QStringList rua{v("ctdEndRua"), v("ctdEndNum"), v("ctdEndCompl"), v("ctdEndBairro")};
        rua.removeAll(QString());
        QStringList mun{v("ctdEndMun"), v("ctdEndUF")};
        mun.removeAll(QString());
        contadores.push_back({p.CPFFormatado, v("ctdCRC"), v("ctdNome"),
                              rua.join(QStringLiteral(", ")), mun.join(QStringLiteral(" / ")),
                              v("ctdEndFone"), v("ctdEndEMail")});
    }
    // The fixed widths add up to 28+16+38+40+25+18 = 165 mm, and E-mail takes the rest.
    Tabela(r, QStringLiteral("Contabilista Responsável"),
           {{"CNPJ / CPF", 28},
            {"CRC", 16},
            {"Nome", 38},
            {"Endereço", 40},
            {"Município / UF", 25},
            {"Telefone", 18},
            {"E-mail", 0}},
           contadores);
}

}  // namespace

// novaPagina comes first, so each declaration starts on its own page with its own repeating
// header. The calls below set the printed order of the sections.
void MontaDeclaracaoAnual(Relatorio& r, const DadosDeclaracaoAnual& d) {
    r.novaPagina(Cabecalho(d));
    Identificacao(r, d);
    Declaracao(r, d);
    Meses(r, d);
    Contabeis(r, d);
    Diversas(r, d);
    Pessoas(r, d);
}

std::optional<Relatorio> RelatorioDclAnuais(Database& db, const ListCache& lists,
                                            const std::vector<DeclaracaoAnualKey>& chaves,
                                            QString* why) {
    // The data for all the keys is fetched in one call before anything is checked.
    const std::vector<DadosDeclaracaoAnual> dados = LoadDadosDeclaracoesAnuais(db, lists, chaves);
    // The data keeps the keys' order and leaves out a key without declaration.
    size_t j = 0;
    for (const DeclaracaoAnualKey& k : chaves) {
        // Once dados is exhausted, achada is null, so every remaining key is reported as missing.
        const DeclaracaoAnualKey* achada = j < dados.size() ? &dados[j].chave : nullptr;
        if (achada && achada->inscMun == k.inscMun && achada->anoBase == k.anoBase &&
            achada->seq == k.seq) {
            ++j;
            continue;
        }
        if (why)
            *why = QStringLiteral("Não existe a declaração anual %1 do ano base %2, sequência %3.")
                       .arg(FormatFloat(QStringLiteral("000000'-'0'-'0"), k.inscMun))
                       .arg(k.anoBase)
                       .arg(k.seq);
        // Failing before any layout means the caller gets no report at all rather than one without
        // the missing declaration.
        return std::nullopt;
    }
    Relatorio r;
    // The layout uses the loaded data, whose order has just been shown to match the keys.
    for (const DadosDeclaracaoAnual& d : dados) MontaDeclaracaoAnual(r, d);
    return r;
}

bool ImprimeDclAnuais(Database& db, const ListCache& lists,
                      const std::vector<DeclaracaoAnualKey>& chaves, QPagedPaintDevice& device,
                      QString* why) {
    // On failure, why has already been filled with the missing key, so it is not overwritten here.
    const std::optional<Relatorio> r = RelatorioDclAnuais(db, lists, chaves, why);
    if (!r) return false;
    if (r->desenha(device)) return true;
    // Reached only when the data is complete but the device refuses to be painted on.
    if (why) *why = QStringLiteral("Não foi possível imprimir a declaração anual.");
    return false;
}

bool GravaDclAnuaisPdf(Database& db, const ListCache& lists,
                       const std::vector<DeclaracaoAnualKey>& chaves, const QString& file,
                       int* paginas, QString* why) {
    const std::optional<Relatorio> r = RelatorioDclAnuais(db, lists, chaves, why);
    if (!r) return false;
    // gravaPdf fills why with its own reason when the file cannot be written.
    if (!r->gravaPdf(file, QStringLiteral("Declaração Fiscal Anual"), why)) return false;
    // paginas() runs the layout pass again to count the pages. The count is given only after the
    // file was written.
    if (paginas) *paginas = int(r->paginas().size());
    return true;
}

}  // namespace vardo
