#include "reports/PdfOutline.h"

#include "core/DataError.h"
#include "reports/PdfTextLayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <stdexcept>

namespace {

// The end of qpdf's output: hands every byte to the target device. qpdf
// expects a pipeline to throw when it cannot go on, so a refused write is
// remembered and then thrown, which stops the writing.
class DevicePipeline : public Pipeline {
public:
    DevicePipeline(QIODevice& device, const std::function<bool()>& keepGoing)
        : Pipeline("Quillon device", nullptr), m_device(device), m_keepGoing(keepGoing) {}

    void write(unsigned char const* data, size_t len) override {
        // Asked at the first write, then every AskEveryMs.
        if (m_keepGoing && (!m_sinceAsked.isValid() || m_sinceAsked.elapsed() >= AskEveryMs)) {
            m_sinceAsked.start();
            if (!m_keepGoing()) {
                m_refused = true;
                throw std::runtime_error("the writing was stopped");
            }
        }
        while (len > 0) {
            const qint64 written = m_device.write(reinterpret_cast<const char*>(data), qint64(len));
            if (written <= 0)
                refuse();
            data += written;
            len -= size_t(written);
        }
    }

    // A file device keeps the last bytes in its buffer; pushing them out here
    // reports a full disk now rather than when the caller commits. qpdf calls
    // this where an exception would end the process, so it only records.
    void finish() override {
        if (auto* file = qobject_cast<QFileDevice*>(&m_device); file && !file->flush())
            m_refused = true;
    }

    bool refused() const { return m_refused; }

private:
    [[noreturn]] void refuse() {
        m_refused = true;
        throw std::runtime_error("the target device refused a write");
    }

    static constexpr qint64 AskEveryMs = 50;
    QIODevice& m_device;
    const std::function<bool()>& m_keepGoing;
    QElapsedTimer m_sinceAsked;
    bool m_refused = false;
};

// Makes the outline items of `entries` under `parent` (the outline dictionary
// or an item), linked as siblings, and returns them in order.
std::vector<QPDFObjectHandle> makeItems(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages, QPDFObjectHandle parent,
                                        const std::vector<PdfOutlineEntry>& entries) {
    std::vector<QPDFObjectHandle> items;
    items.reserve(entries.size());
    for (const PdfOutlineEntry& entry : entries) {
        if (entry.page < 0 || size_t(entry.page) >= pages.size())
            throw DataError(QStringLiteral("书签“%1”指向第 %2 页，而 PDF 文件只有 %3 页。")
                                .arg(entry.title)
                                .arg(entry.page + 1)
                                .arg(pages.size()));
        const QPDFObjectHandle& page = pages[size_t(entry.page)];
        // The top of the page at the top of the window, the zoom left as the
        // reader has it. A null top would keep the reader's place within the
        // page, opening a day part way down.
        const QPDFObjectHandle::Rectangle box = QPDFPageObjectHelper(page).getCropBox().getArrayAsRectangle();
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(entry.title.toStdString()));
        item.replaceKey("/Parent", parent);
        item.replaceKey("/Dest",
                        QPDFObjectHandle::newArray(
                            {page, QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newNull(),
                             QPDFObjectHandle::newReal(std::max(box.lly, box.ury), 2), QPDFObjectHandle::newNull()}));
        if (!items.empty()) {
            item.replaceKey("/Prev", items.back());
            items.back().replaceKey("/Next", item);
        }
        if (!entry.children.empty()) {
            const std::vector<QPDFObjectHandle> kids = makeItems(pdf, pages, item, entry.children);
            item.replaceKey("/First", kids.front());
            item.replaceKey("/Last", kids.back());
            // Closed: minus the number of entries that opening it shows.
            item.replaceKey("/Count", QPDFObjectHandle::newInteger(-qint64(kids.size())));
        }
        items.push_back(item);
    }
    return items;
}

void setOutline(QPDF& pdf, const std::vector<PdfOutlineEntry>& outline) {
    QPDFObjectHandle root = pdf.getRoot();
    if (outline.empty()) {
        root.removeKey("/Outlines");
        if (root.getKey("/PageMode").isNameAndEquals("/UseOutlines"))
            root.removeKey("/PageMode");
        return;
    }
    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    const std::vector<QPDFObjectHandle> items = makeItems(pdf, pdf.getAllPages(), outlines, outline);
    outlines.replaceKey("/First", items.front());
    outlines.replaceKey("/Last", items.back());
    // Every entry is closed, so only the top level shows.
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(qint64(items.size())));
    root.replaceKey("/Outlines", outlines);
    root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

} // namespace

namespace {

// Reads the source into pdf by `read`, gives it its outline and text layer,
// and writes it to target; `unreadableMessage` says that the source cannot be read.
bool writeFinished(const std::function<void(QPDF&)>& read, const QString& unreadableMessage, QIODevice& target,
                   const std::vector<PdfOutlineEntry>& outline, const PdfTextLayer& text,
                   const std::function<bool()>& keepGoing) {
    const auto unreadable = [&unreadableMessage](const std::exception& error) {
        return DataError(unreadableMessage, QString::fromLocal8Bit(error.what()));
    };
    QPDF pdf;
    // The source is a file this program has just written; damage in it is an
    // error to report, not something to patch over quietly.
    pdf.setAttemptRecovery(false);
    pdf.setSuppressWarnings(true);
    try {
        read(pdf);
        setOutline(pdf, outline);
        text.applyTo(pdf);
    } catch (const DataError&) {
        throw;
    } catch (const std::exception& error) {
        throw unreadable(error);
    }

    DevicePipeline pipeline(target, keepGoing);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setObjectStreamMode(qpdf_o_preserve);
        writer.setLinearization(false);
        writer.write();
        return !pipeline.refused();
    } catch (const std::exception& error) {
        // Objects are read from the source as they are written, so an error
        // here is the target's only when the pipeline says so.
        if (pipeline.refused())
            return false;
        throw unreadable(error);
    }
}

} // namespace

namespace PdfOutline {

bool writeWithOutline(const QString& source, QIODevice& target, const std::vector<PdfOutlineEntry>& outline,
                      const PdfTextLayer& text, const std::function<bool()>& keepGoing) {
    return writeFinished([&source](QPDF& pdf) { pdf.processFile(QFile::encodeName(source).constData()); },
                         QStringLiteral("无法读取 PDF 文件“%1”。").arg(source), target, outline, text, keepGoing);
}

bool writeWithText(const QByteArray& source, QIODevice& target, const PdfTextLayer& text,
                   const std::function<bool()>& keepGoing) {
    return writeFinished(
        [&source](QPDF& pdf) { pdf.processMemoryFile("painted pages", source.constData(), size_t(source.size())); },
        QStringLiteral("无法读取刚画好的 PDF 页面。"), target, {}, text, keepGoing);
}

} // namespace PdfOutline
