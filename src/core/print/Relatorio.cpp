/*
 * Lays out and paints tabular reports on A4 pages. Callers first append items in reading order:
 * page breaks carrying the header rows, section titles with headings, section ends, body rows,
 * blocks kept together and vertical spaces. paginas() then places every item in millimetres and
 * opens pages as rows overflow. Page headers are repeated on each page, and the open section's
 * headings are repeated when a body row starts a page. desenha paints the placed rows with page
 * numbers and rules, and gravaPdf writes the result to a PDF file. QuebraTexto wraps text to a
 * cell's width for callers that build rows.
 */
#include "print/Relatorio.h"

#include "declaration/DeclarationList.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace vardo {

namespace {

// 25.4 / 72: one typographic point is about 0.353 mm.
constexpr double kMmPorPonto = 25.4 / 72.0;
constexpr double kEntrelinha = 1.5;  // a row is this many times its largest font
constexpr double kAbaixoCabecalho = 2.0;
constexpr double kReservaFechamento = 1.0;  // room for the line that closes the page

QFont Fonte(double pt, bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pt);
    f.setBold(bold);
    return f;
}

double Altura(const std::vector<Linha>& linhas) {
    double h = 0;
    for (const Linha& l : linhas) h += AlturaLinha(l);
    return h;
}

}  // namespace

// A 10 pt row is 10 × 0.353 × 1.5 ≈ 5.29 mm tall. A 5 pt row would be 2.65 mm and an empty row 0,
// and both are raised to 3 mm.
double AlturaLinha(const Linha& linha) {
    double pt = 0;
    for (const Celula& c : linha) pt = std::max(pt, c.pontos);
    return std::max(3.0, pt * kMmPorPonto * kEntrelinha);
}

std::vector<QString> QuebraTexto(const QString& texto, double largura, double pontos,
                                 bool negrito) {
    // Measured on a font sized in pixels, a hundred to the point, so the
    // widths do not depend on any screen; the cell's inner padding and a
    // twentieth for the device's own hinting are kept free.
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(std::max(1, int(pontos * 100)));
    f.setBold(negrito);
    const QFontMetricsF fm(f);
    // Free width in pixels of the measuring font. For 50 mm this is (50 − 1.6) / 0.353 ≈ 137.2 pt,
    // × 100 = 13720, / 1.05 ≈ 13066.
    const double cabe = std::max(1.0, (largura - 1.6) / kMmPorPonto * 100 / 1.05);
    auto largo = [&](const QString& s) { return fm.horizontalAdvance(s) > cabe; };

    std::vector<QString> linhas;
    QString atual;
    // simplified() folds line breaks and runs of blanks into single blanks; an empty or all-blank
    // text gives no lines at all.
    for (const QString& palavra : texto.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString junto = atual.isEmpty() ? palavra : atual + QLatin1Char(' ') + palavra;
        if (!largo(junto)) {
            atual = junto;
            continue;
        }
        if (!atual.isEmpty()) linhas.push_back(atual);
        atual = palavra;
        // A word wider than the cell is cut where it stops fitting.
        while (largo(atual)) {
            // At least one character goes on each cut line, even when one character is already too
            // wide, so the loop always advances.
            int n = 1;
            while (n < atual.size() && !largo(atual.left(n + 1))) ++n;
            linhas.push_back(atual.left(n));
            atual = atual.mid(n);
        }
    }
    if (!atual.isEmpty()) linhas.push_back(atual);
    return linhas;
}

QPageLayout Relatorio::Layout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMargem, kMargem, kMargem, kMargem), QPageLayout::Millimeter);
}

// Only recorded here; the page itself is opened when paginas() runs.
void Relatorio::novaPagina(std::vector<Linha> cabecalho) {
    m_itens.push_back({Item::Quebra, std::move(cabecalho), 0});
}

// The title is stored as the first row, ahead of its headings; paginas() splits them again.
void Relatorio::secao(const Linha& titulo, std::vector<Linha> cabecalhos) {
    cabecalhos.insert(cabecalhos.begin(), titulo);
    m_itens.push_back({Item::Titulo, std::move(cabecalhos), 0});
}

void Relatorio::fimSecao() {
    m_itens.push_back({Item::FimSecao, {}, 0});
}

void Relatorio::linha(const Linha& l) {
    m_itens.push_back({Item::Corpo, {l}, 0});
}

void Relatorio::bloco(std::vector<Linha> linhas) {
    m_itens.push_back({Item::Bloco, std::move(linhas), 0});
}

void Relatorio::espaco(double mm) {
    m_itens.push_back({Item::Espaco, {}, mm});
}

// Walks the items in order, keeping y as the height already used on the last page, in mm from the
// top of the printable area.
std::vector<Relatorio::Pagina> Relatorio::paginas() const {
    std::vector<Pagina> out;
    std::vector<Linha> cabecalho;
    std::vector<Linha> cabecalhos;  // of the open section
    double y = 0;
    double topo = 0;  // where the body starts

    auto coloca = [&](Colocada::Tipo tipo, const Linha& l) {
        const double h = AlturaLinha(l);
        out.back().itens.push_back({tipo, y, h, l});
        y += h;
        out.back().fim = y;
    };
    // Every page opens with the current header rows and a 2 mm gap; topo marks where the body may
    // begin.
    auto abre = [&] {
        out.emplace_back();
        y = 0;
        for (const Linha& l : cabecalho) coloca(Colocada::Cabecalho, l);
        y += kAbaixoCabecalho;
        topo = y;
        out.back().fim = y;
    };
    // Keeps kReservaFechamento free at the bottom for the closing line.
    auto cabe = [&](double h) { return y + h <= kAltura - kReservaFechamento; };
    // A new page when the rows do not fit, unless the page holds nothing yet.
    auto garante = [&](double h) {
        // Content that comes before any page break opens a first page with no header.
        if (out.empty()) {
            abre();
            return true;
        }
        // A page holding only its header takes the rows even when they overflow, so a row taller
        // than a page cannot open pages without end.
        if (cabe(h) || y <= topo) return false;
        abre();
        return true;
    };

    for (size_t i = 0; i < m_itens.size(); ++i) {
        const Item& it = m_itens[i];
        switch (it.tipo) {
            case Item::Quebra:
                // A page break also ends any open section, so its headings are not carried onto
                // the new page.
                cabecalho = it.linhas;
                cabecalhos.clear();
                abre();
                break;
            case Item::Titulo: {
                // The title and headings go with the section's first row.
                double h = Altura(it.linhas);
                // Room is asked for the title, its headings and the next body row together, so a
                // title is never left alone at the foot of a page.
                if (i + 1 < m_itens.size() && m_itens[i + 1].tipo == Item::Corpo)
                    h += Altura(m_itens[i + 1].linhas);
                garante(h);
                cabecalhos.assign(it.linhas.begin() + 1, it.linhas.end());
                coloca(Colocada::Titulo, it.linhas.front());
                for (const Linha& l : cabecalhos) coloca(Colocada::Cabecalhos, l);
                break;
            }
            case Item::FimSecao:
                cabecalhos.clear();
                break;
            case Item::Corpo:
                // A true result means a new page was opened, and the open section's headings are
                // repeated above the row.
                if (garante(AlturaLinha(it.linhas.front())))
                    for (const Linha& l : cabecalhos) coloca(Colocada::Cabecalhos, l);
                coloca(Colocada::Corpo, it.linhas.front());
                break;
            case Item::Bloco:
                // The whole block moves to a new page when it does not fit. Each row is still
                // checked, so a block taller than a page breaks, without headings.
                garante(Altura(it.linhas));
                for (const Linha& l : it.linhas) {
                    garante(AlturaLinha(l));
                    coloca(Colocada::Bloco, l);
                }
                break;
            case Item::Espaco:
                if (out.empty()) abre();
                // A space that does not fit is dropped, not carried over to the next page.
                if (cabe(it.altura)) y += it.altura;
                break;
        }
    }
    return out;
}

bool Relatorio::desenha(QPagedPaintDevice& device) const {
    // Pages are laid out in full before painting, so the page count is known for "Pag. n/total".
    const std::vector<Pagina> paginas = this->paginas();
    device.setPageLayout(Layout());
    QPainter p;
    if (!p.begin(&device)) return false;
    p.setRenderHint(QPainter::Antialiasing, false);
    const double kx = device.logicalDpiX() / 25.4;
    const double ky = device.logicalDpiY() / 25.4;
    auto mm = [&](double x, double y, double w, double h) {
        return QRectF(x * kx, y * ky, w * kx, h * ky);
    };
    const QPen fina(Qt::black, 0.2 * kx);

    // Cells keep 0.8 mm free on each side, and text wider than that is cut with an ellipsis
    // instead of overflowing into the next cell.
    auto texto = [&](const QRectF& r, const QString& t, const QFont& f, Qt::Alignment a) {
        if (t.isEmpty()) return;
        p.setFont(f);
        const QRectF dentro = r.adjusted(0.8 * kx, 0, -0.8 * kx, 0);
        // Measured on the device itself, so the cut matches its resolution.
        const QString cabe =
            QFontMetricsF(f, &device).elidedText(t, Qt::ElideRight, dentro.width());
        p.drawText(dentro, int(a) | Qt::AlignVCenter | Qt::TextSingleLine, cabe);
    };

    const int total = int(paginas.size());
    for (int n = 0; n < total; ++n) {
        if (n > 0) device.newPage();
        const Pagina& pagina = paginas[size_t(n)];
        bool primeiroCabecalho = true;
        for (const Colocada& c : pagina.itens) {
            double x = 0;
            for (const Celula& cel : c.linha) {
                // A width of 0 or less stretches the cell to the end of the line: at x = kLargura
                // − 70 it becomes 70 mm wide.
                const double w = cel.largura > 0 ? cel.largura : std::max(0.0, kLargura - x);
                const QRectF r = mm(x, c.y, w, c.altura);
                p.setPen(fina);
                p.setBrush(Qt::NoBrush);
                // Boxes are inset 0.3 mm at top and bottom, so boxes of adjacent rows do not
                // touch.
                if (cel.caixa) p.drawRect(r.adjusted(0, 0.3 * ky, 0, -0.3 * ky));
                p.setPen(Qt::black);
                texto(r, cel.texto, Fonte(cel.pontos, cel.negrito), cel.alinhamento);
                x += w;
            }
            // The page number goes only on the first header row of a page, right-aligned over the
            // whole width.
            if (c.tipo == Colocada::Cabecalho && primeiroCabecalho) {
                primeiroCabecalho = false;
                texto(mm(0, c.y, kLargura, c.altura),
                      QStringLiteral("Pag. %1/%2").arg(n + 1).arg(total), Fonte(7, false),
                      Qt::AlignRight);
            }
            // A thin rule runs under every title and heading row.
            if (c.tipo == Colocada::Cabecalhos || c.tipo == Colocada::Titulo) {
                p.setPen(fina);
                p.drawLine(mm(0, c.y + c.altura, 0, 0).topLeft(),
                           mm(kLargura, c.y + c.altura, 0, 0).topLeft());
            }
        }
        // A line closes every page.
        p.setPen(QPen(Qt::black, 0.3 * kx));
        // Drawn 0.5 mm below the last placed row, within the space that kReservaFechamento keeps
        // free.
        p.drawLine(mm(0, pagina.fim + 0.5, 0, 0).topLeft(),
                   mm(kLargura, pagina.fim + 0.5, 0, 0).topLeft());
    }
    return true;
}

bool Relatorio::gravaPdf(const QString& file, const QString& titulo, QString* why) const {
    // An old file of the same name must not pass for the new one.
    QFile::remove(file);
    // Stays false when the painter cannot begin on the writer; the file size is checked as well.
    bool painted = false;
    {
        QPdfWriter writer(file);
        writer.setTitle(titulo);
        writer.setCreator(QStringLiteral("VARDODec ") + QString::fromLatin1(kProgramVersion));
        // Reports are written at 300 dpi, half the voucher's resolution.
        writer.setResolution(300);
        painted = desenha(writer);
    }
    if (painted && QFile(file).size() > 0) return true;
    if (why) *why = QStringLiteral("Não foi possível gravar o relatório no arquivo %1.").arg(file);
    return false;
}

}  // namespace vardo
