/*
 * Paints the payment voucher on an A4 page in millimetres. Pagina turns millimetre positions,
 * measured from the left margin and from a band kCabecalho below the top, into device units using
 * the device's logical resolution. It also draws boxes, captioned fields, single-line texts, a
 * shield outline, a dotted cut line and bars. DesenhaGuia places the payer's part above the cut
 * line and the bank's stub with the bar code below it. ImprimeGuia sets the page layout before
 * painting, and GravaGuiaPdf wraps it in a PDF writer, judging success by the written file's size.
 */
#include "print/ImprimeGuia.h"

#include "Clock.h"
#include "declaration/DeclarationList.h"
#include "print/GuiaPagamento.h"
#include "print/Interleaved2de5.h"
#include "rules/FormatFloat.h"

#include <QFile>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

namespace vardo {

namespace {

// Everything on the page is placed in millimetres from the left margin and
// from the top of the voucher's band, which starts below an empty header.
constexpr double kCabecalho = 29.9;
// Boxes that reach the right side get the width kDireita minus their x, so all their right edges
// line up.
constexpr double kDireita = 189.9;  // right edge of the boxes

class Pagina {
public:
    // Device units per millimetre: at 600 dpi, 600 / 25.4 gives about 23.6 units in each
    // direction.
    explicit Pagina(QPainter& p)
        : m_p(p), m_kx(p.device()->logicalDpiX() / 25.4), m_ky(p.device()->logicalDpiY() / 25.4) {}

    // A y of 0 lies kCabecalho (29.9 mm) below the top margin.
    QRectF mm(double x, double y, double w, double h) const {
        return {x * m_kx, (kCabecalho + y) * m_ky, w * m_kx, h * m_ky};
    }
    // Pen widths use the horizontal scale only.
    double pen(double mmWidth) const { return mmWidth * m_kx; }

    // The narrow variant also asks for condensed stretch; the style hint lets a sans-serif stand
    // in when the family is not installed.
    static QFont fonte(double pt, bool bold = false, bool narrow = false) {
        QFont f(narrow ? QStringLiteral("Arial Narrow") : QStringLiteral("Arial"));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(pt);
        f.setBold(bold);
        if (narrow) f.setStretch(QFont::Condensed);
        return f;
    }

    // Outline only, 0.25 mm wide and unfilled, so any text already drawn inside stays visible.
    void caixa(double x, double y, double w, double h) {
        m_p.setPen(QPen(Qt::black, pen(0.25)));
        m_p.setBrush(Qt::NoBrush);
        m_p.drawRect(mm(x, y, w, h));
    }
    void texto(double x, double y, double w, double h, const QString& text, const QFont& f,
               int align = Qt::AlignLeft) {
        // Empty texts draw nothing, so fields left empty in GuiaPagamento just leave their boxes
        // blank.
        if (text.isEmpty()) return;
        m_p.setPen(Qt::black);
        m_p.setFont(f);
        m_p.drawText(mm(x, y, w, h), align | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    // A box with a small caption in its top-left corner and its value below.
    void campo(double x, double y, double w, double h, const QString& caption, const QString& value,
               int align = Qt::AlignLeft) {
        caixa(x, y, w, h);
        // The caption takes the top 3 mm in 6 pt narrow type, and the value fills the rest. With h
        // = 8.4 the value band starts at y + 3.2 and is 4.8 mm tall.
        texto(x + 1, y + 0.3, w - 2, 3, caption, fonte(6, false, true));
        texto(x + 1, y + 3.2, w - 2, h - 3.6, value, fonte(9), align);
    }
    // Stands where the coat of arms goes: a plain shield outline.
    void brasao(double x, double y, double w, double h) {
        // The sides run straight down to 55% of the height, and two quadratic curves then meet at
        // the bottom centre.
        const QRectF r = mm(x, y, w, h);
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.right(), r.top() + r.height() * 0.55);
        path.quadTo(r.right(), r.bottom(), r.center().x(), r.bottom());
        path.quadTo(r.left(), r.bottom(), r.left(), r.top() + r.height() * 0.55);
        path.closeSubpath();
        m_p.setPen(QPen(Qt::black, pen(0.3)));
        m_p.setBrush(Qt::NoBrush);
        m_p.drawPath(path);
    }
    void linhaPontilhada(double y) {
        QPen dots(Qt::black, pen(0.25), Qt::DotLine);
        m_p.setPen(dots);
        // Runs from the page's left margin to 196.9 mm, past the boxes' right edge.
        m_p.drawLine(mm(0, y, 0, 0).topLeft(), mm(kDireita + 7, y, 0, 0).topLeft());
    }
    // Interleaved 2 of 5 bars filling the given width, with no digits under them.
    void barras(double x, double y, double w, double h, const QString& digits) {
        const SimboloBarras s = Interleaved2de5(digits);
        // A symbol that could not be encoded leaves the space blank, with no error.
        if (s.modulos <= 0) return;
        // The symbol is stretched to the width: for a symbol of 200 modules over 103 mm, one
        // module is 0.515 mm.
        const double modulo = w / s.modulos;
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(Qt::black);
        for (const Barra& b : s.barras)
            m_p.drawRect(mm(x + b.x * modulo, y, b.largura * modulo, h));
    }

private:
    QPainter& m_p;
    double m_kx, m_ky;
};

// No blank follows "R$" here, unlike the receipt amounts.
QString Valor(double v) {
    return FormatFloat(QStringLiteral("R$##,###,###,##0.00"), v);
}

}  // namespace

QPageLayout LayoutGuia() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
}

// The painter's state is saved and restored, so a caller that paints more afterwards keeps its own
// pen, brush and hints.
void DesenhaGuia(QPainter& painter, const GuiaPagamento& g) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    Pagina p(painter);
    const QString inscricao = FormatFloat(QStringLiteral("000000'-'0'-'0"), g.ctrInscMun);
    // The stamp carries the time of printing, taken when the page is painted.
    const QString carimbo = QStringLiteral("VARDODEC ") + QString::fromLatin1(kProgramVersion) +
                            QLatin1Char(' ') +
                            Clock::now().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    // The same typed line is printed in the payer's part and on the stub.
    const QString linha = g.LinhaDigitavel();

    // Heading.
    p.brasao(30.7, 0.3, 12.7, 12.4);
    p.texto(45.0, 0.3, 88, 5.5, QStringLiteral("PREFEITURA DE QUELMAR"), Pagina::fonte(13, true));
    p.texto(45.0, 5.8, 88, 4, QStringLiteral("SECRETARIA MUNICIPAL DE FAZENDA"), Pagina::fonte(9));
    p.texto(134.1, 1.6, 55, 7, QStringLiteral("VARDO"), Pagina::fonte(15, true));
    p.texto(134.1, 8.7, 55, 4, QStringLiteral("Declaração Mensal"), Pagina::fonte(9, true));

    // The declarant.
    p.campo(29.9, 15.3, 59.0, 8.4, QStringLiteral("INSCRIÇÃO"), inscricao, Qt::AlignRight);
    p.campo(90.8, 15.3, kDireita - 90.8, 8.4, QStringLiteral("CÓD. ARRECADAÇÃO"), g.CodArrecadacao,
            Qt::AlignRight);
    p.campo(29.9, 25.7, kDireita - 29.9, 7.8, QStringLiteral("NOME"), g.NomeContrib);
    p.caixa(29.9, 34.4, 120.0, 12.9);
    p.texto(30.9, 34.7, 118, 3, QStringLiteral("ENDEREÇO"), Pagina::fonte(6, false, true));
    p.texto(30.9, 38.0, 118, 4, g.Endereco, Pagina::fonte(9));
    p.texto(30.9, 42.4, 118, 4, g.Complemento, Pagina::fonte(9));
    p.caixa(150.8, 34.4, kDireita - 150.8, 12.9);
    p.campo(29.9, 48.2, 120.0, 8.3, QStringLiteral("ATIVIDADE"), g.Atividade);
    p.caixa(150.8, 48.2, kDireita - 150.8, 8.3);

    // What is paid.
    p.caixa(29.9, 57.4, kDireita - 29.9, 17.9);
    p.texto(29.9, 58.0, kDireita - 29.9, 4.5, QStringLiteral("GUIA PARA PAGAMENTO DE VARDO"),
            Pagina::fonte(10, true), Qt::AlignHCenter);
    // Shares the title's band, right-aligned inside the box, so it sits beside the centred title.
    p.texto(150.8, 58.0, kDireita - 151.8, 4.5, g.Complementar, Pagina::fonte(9, true),
            Qt::AlignRight);
    p.texto(31.9, 62.6, 156, 3.8, g.DescEscrit, Pagina::fonte(8));
    p.texto(31.9, 66.4, 156, 3.8, g.DescGuiaPag, Pagina::fonte(9));
    p.texto(31.9, 70.9, 156, 3.5, linha, Pagina::fonte(7), Qt::AlignHCenter);
    p.campo(29.9, 76.2, 79.5, 7.8, QStringLiteral("Receita Bruta"), Valor(g.RecBruta),
            Qt::AlignRight);
    p.campo(110.4, 76.2, kDireita - 110.4, 7.8, QStringLiteral("Imposto Total:"), Valor(g.ImpTot),
            Qt::AlignRight);
    // The caption comes from the data, and an empty caption is simply not drawn.
    p.campo(29.9, 84.9, 120.0, 8.1, g.TitEndObra, g.EndObra);
    p.campo(150.8, 84.9, kDireita - 150.8, 8.1, g.TitNumObra, g.DescSubDecl);

    // How to pay.
    p.caixa(29.9, 93.9, kDireita - 29.9, 14.5);
    p.texto(29.9, 94.4, kDireita - 29.9, 5, QStringLiteral("INSTRUÇÕES PARA PAGAMENTO"),
            Pagina::fonte(11, true), Qt::AlignHCenter);
    p.texto(31.9, 99.6, 156, 4, g.ValSemJuro, Pagina::fonte(9));
    p.texto(31.9, 103.6, 156, 4, g.CompetPag, Pagina::fonte(9));
    p.texto(58.7, 109.3, 120, 5,
            QStringLiteral("NÃO RECEBER ESTA GUIA APÓS ") + FormatDate(g.DataFimMes),
            Pagina::fonte(10, true));
    p.texto(73.8, 115.9, 66, 6.5, QStringLiteral("VALOR A PAGAR"), Pagina::fonte(11, true),
            Qt::AlignRight);
    p.caixa(141.0, 115.9, kDireita - 141.0, 6.5);
    p.texto(142.0, 115.9, kDireita - 143.0, 6.5, g.ValorRotulo, Pagina::fonte(10, true),
            Qt::AlignRight);
    p.texto(29.9, 117.2, 43, 3, carimbo, Pagina::fonte(6));
    // Left empty for the bank's mechanical authentication.
    p.campo(29.9, 123.8, kDireita - 29.9, 8.5, QStringLiteral("Autenticação Mecânica"), {});
    // The mark sits at the margin, level with the cut line.
    p.texto(0, 132.0, 5, 4, QStringLiteral("#"), Pagina::fonte(9, true));
    p.linhaPontilhada(133.9);

    // The bank's stub.
    p.texto(29.9, 146.6, 85, 4.5, carimbo, Pagina::fonte(8));
    p.caixa(116.9, 146.6, 22.0, 4.5);
    p.texto(116.9, 146.6, 22.0, 4.5, QStringLiteral("VARDO-DEC"), Pagina::fonte(8, true),
            Qt::AlignHCenter);
    p.brasao(29.4, 152.7, 9.0, 8.4);
    p.campo(40.5, 152.7, 55.0, 8.4, QStringLiteral("INSCRIÇÃO"), inscricao, Qt::AlignRight);
    p.campo(97.5, 152.7, kDireita - 97.5, 8.4, QStringLiteral("CÓD. ARRECADAÇÃO"), g.CodArrecadacao,
            Qt::AlignRight);
    p.texto(50.5, 161.9, 30, 6.5, QStringLiteral("VALOR PAGO"), Pagina::fonte(11, true));
    p.caixa(81.0, 161.9, 45.0, 6.5);
    p.texto(82.0, 161.9, 43.0, 6.5, g.ValorRotulo, Pagina::fonte(10, true), Qt::AlignRight);
    double x = 129.9;
    // Three empty 18 mm boxes every 20 mm, at 129.9, 149.9 and 169.9; the last ends at 187.9.
    for (const char* c : {"DO", "IE", "SEQ"}) {
        p.campo(x, 161.9, 18.0, 6.5, QString::fromLatin1(c), {});
        x += 20.0;
    }
    p.texto(36.8, 169.9, 150, 3.5, linha, Pagina::fonte(7));
    // The collection standard's symbol: 103 mm by 13 mm.
    p.barras(28.8, 174.9, 103.0, 13.0, g.CodBarras);
    painter.restore();
}

// The layout is set before the painter begins, so the first page already has the A4 margins.
void ImprimeGuia(QPagedPaintDevice& device, const GuiaPagamento& guia) {
    device.setPageLayout(LayoutGuia());
    QPainter painter;
    if (!painter.begin(&device)) return;  // a file that cannot be opened: the caller checks it
    // The painter ends when it is destroyed at the end of this function, which closes the page.
    DesenhaGuia(painter, guia);
}

// Paints at 600 dpi, which is fine enough for the bars.
bool GravaGuiaPdf(const QString& file, const GuiaPagamento& guia, QString* why) {
    // An old file of the same name must not pass for the new one.
    QFile::remove(file);
    {
        QPdfWriter writer(file);
        writer.setTitle(QStringLiteral("Guia de Pagamento"));
        writer.setCreator(QStringLiteral("VARDODec ") + QString::fromLatin1(kProgramVersion));
        writer.setResolution(600);
        // The inner scope destroys the writer before the file is measured, so the PDF is complete
        // on disk by then.
        ImprimeGuia(writer, guia);
    }
    // ImprimeGuia reports nothing, so an empty or missing file is the only sign of failure.
    if (QFile(file).size() > 0) return true;
    if (why)
        *why =
            QStringLiteral("Não foi possível gravar a guia de pagamento no arquivo %1.").arg(file);
    return false;
}

}  // namespace vardo
