#pragma once

#include <QPageLayout>
#include <QString>

#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace vardo {

// The drawing engine the printed reports share (monthly declaration, delivery
// receipt, annual declaration). A report is written as a flow of rows; the
// engine lays the flow out on A4 portrait pages with 6.35 mm margins and
// paints it on any paged device (a PDF writer, the preview's printer).
//
// Everything is measured in millimetres from the top-left corner inside the
// margins. A row's height follows from the largest font among its cells and
// text never wraps (a text wider than its cell is cut with an ellipsis), so the
// layout is known before anything is painted: that is the first pass, and it
// gives the page count the second pass prints as "Pag. n/total".
//
// How a report uses it:
//   Relatorio r;
//   r.novaPagina(cabecalho);              // header rows drawn on every page after it
//   r.secao(titulo, {colunas});           // title and column headings
//   r.linha({{"01/03/2024", 18}, ...});   // one row per document
//   r.fimSecao();
//   r.bloco({{{"Receita Bruta", 80}, {"1.234,56", 30, Qt::AlignRight}}, ...});
//   r.gravaPdf(file, title, &why);        // or r.desenha(printer)
// The receipt and the annual declaration are a page header plus label/value
// blocks (bloco) and small sections; one document per novaPagina. A text that
// must be shown whole is split with QuebraTexto into one row per line.

// One cell of a row.
struct Celula {
    QString texto;
    double largura = 0;  // mm; 0 takes whatever the row has left
    Qt::Alignment alinhamento = Qt::AlignLeft;
    bool negrito = false;
    double pontos = 7;   // font size
    bool caixa = false;  // framed: an empty one is an empty value box
};
using Linha = std::vector<Celula>;

// The height of a row in millimetres.
double AlturaLinha(const Linha& linha);

// A long text (an authentication code, an address) as the lines of a cell
// `largura` mm wide in a font of `pontos` points: broken at spaces where it
// can, inside a word wider than the cell. Each line then fits its cell, so
// one row per line shows the whole text where a single row would cut it.
std::vector<QString> QuebraTexto(const QString& texto, double largura, double pontos,
                                 bool negrito = false);

class Relatorio {
public:
    static constexpr double kMargem = 6.35;
    static constexpr double kLargura = 210.0 - 2 * kMargem;
    static constexpr double kAltura = 297.0 - 2 * kMargem;

    static QPageLayout Layout();

    // Ends the page (when one is open) and starts another whose header is
    // these rows; every following page repeats them until the next call.
    // "Pag. n/total" is printed at the right of the first row.
    void novaPagina(std::vector<Linha> cabecalho);
    // Starts a section: its title row and heading rows are kept with its first
    // row, and the headings are repeated on top of every page it continues on.
    void secao(const Linha& titulo, std::vector<Linha> cabecalhos);
    void fimSecao();
    // One row, never cut between pages.
    void linha(const Linha& linha);
    // Rows kept together on one page (label/value blocks, a summary); a block
    // taller than a page is laid out row by row.
    void bloco(std::vector<Linha> linhas);
    // Vertical space; dropped at the bottom of a page.
    void espaco(double mm);

    // What the first pass decides: where every row goes.
    struct Colocada {
        enum Tipo { Cabecalho, Titulo, Cabecalhos, Corpo, Bloco };
        Tipo tipo;
        double y;  // top, mm
        double altura;
        Linha linha;
    };
    struct Pagina {
        std::vector<Colocada> itens;  // header rows first
        double fim = 0;               // where the closing line goes
    };
    std::vector<Pagina> paginas() const;

    // The second pass: gives the device the report's page layout and paints
    // every page. False when the device cannot be painted on.
    bool desenha(QPagedPaintDevice& device) const;
    // Writes the report to a PDF file. False, with the reason in the program's
    // words, when the file cannot be written.
    bool gravaPdf(const QString& file, const QString& titulo, QString* why = nullptr) const;

private:
    struct Item {
        enum Tipo { Quebra, Titulo, Corpo, Bloco, Espaco, FimSecao };
        Tipo tipo;
        std::vector<Linha> linhas;
        double altura = 0;
    };
    std::vector<Item> m_itens;
};

}  // namespace vardo
