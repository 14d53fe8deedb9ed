#include "media/PictureReader.h"

#include "core/DataError.h"
#include "store/JpegHeader.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QTransform>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE, and jerror.h the configuration jpeglib.h reads.
#include <jpeglib.h>

#include <jerror.h>

namespace {

constexpr qint64 AllocationLimitBytes = qint64(PictureReader::AllocationLimitMb) << 20;
// Far more scans than any encoder writes. Each scan of a progressive picture
// is a pass over all of it, so that a small file of many empty scans would
// otherwise keep the decoder busy for minutes.
constexpr int MaxScans = 500;

QString native(const QString& name) {
    return QDir::toNativeSeparators(name);
}

// ---------------------------------------------------------------------------
// JPEG through libjpeg. The library reports errors and warnings through
// callbacks that must not return into it; they leave by longjmp to the one
// setjmp in decodeJpeg, whose frame holds no object built after it.

enum class JpegFailure { None, Damaged, TooLarge, Memory, Scans, Format, Other };

struct JpegState {
    jpeg_error_mgr manager; // first: libjpeg hands it back as cinfo->err
    jpeg_progress_mgr progress;
    std::jmp_buf exit;
    JpegFailure failure;
    char message[JMSG_LENGTH_MAX];
};

// What the caller allows, and what came of the decoding.
struct JpegJob {
    const QByteArray* bytes;
    int largestEdge; // 0 for none
    int scaledEdge;  // 0 for the picture's own size
    QSize size;      // as the frame header gives it
    QByteArray icc;  // the colour profile, empty when there is none
    QImage picture;  // decoded, at most scaledEdge on its long side
};

JpegState& stateOf(j_common_ptr cinfo) {
    return *reinterpret_cast<JpegState*>(cinfo->err);
}

[[noreturn]] void leave(j_common_ptr cinfo, JpegFailure failure) {
    JpegState& state = stateOf(cinfo);
    state.failure = failure;
    (*cinfo->err->format_message)(cinfo, state.message);
    std::longjmp(state.exit, 1);
}

void onError(j_common_ptr cinfo) {
    const int code = cinfo->err->msg_code;
    leave(cinfo,
          code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY ? JpegFailure::Memory : JpegFailure::Other);
}

// The warnings that say the coded picture is damaged or cut short: the
// decoder would fill in grey and go on.
void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return; // traces
    switch (cinfo->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
        leave(cinfo, JpegFailure::Damaged);
    default:
        break; // a tag of another revision, an unknown colour transform: the pixels are whole
    }
}

void onProgress(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MaxScans)
        leave(cinfo, JpegFailure::Scans);
}

bool beyond(const QSize& size, int largestEdge) {
    return qint64(size.width()) * size.height() > PictureReader::MaxPixels ||
           (largestEdge > 0 && std::max(size.width(), size.height()) > largestEdge);
}

// Decodes job.bytes into job.picture. False with state.failure set when the
// picture is refused.
bool decodeJpeg(JpegJob& job, JpegState& state, jpeg_decompress_struct& cinfo) {
    cinfo.err = jpeg_std_error(&state.manager);
    state.manager.error_exit = onError;
    state.manager.emit_message = onMessage;
    state.progress.progress_monitor = onProgress;
    if (setjmp(state.exit))
        return false;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &state.progress;
    // Everything libjpeg keeps for a picture, the coefficients of a whole
    // progressive picture above all; beyond it the library gives up.
    cinfo.mem->max_memory_to_use = static_cast<long>(AllocationLimitBytes);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(job.bytes->constData()),
                 static_cast<unsigned long>(job.bytes->size()));
    // Kept for the colour profile, which a stored photo keeps.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength)) {
        job.icc = QByteArray(reinterpret_cast<const char*>(icc), static_cast<qsizetype>(iccLength));
        std::free(icc);
    }
    job.size = QSize(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
    if (beyond(job.size, job.largestEdge)) {
        state.failure = JpegFailure::TooLarge;
        return false;
    }
    switch (cinfo.num_components) {
    case 1:
        cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case 3:
        cinfo.out_color_space = JCS_RGB;
        break;
    case 4:
        cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        state.failure = JpegFailure::Format;
        return false;
    }
    // The smallest of libjpeg's scales (eighths) that still gives at least
    // scaledEdge pixels; the rest is done by smooth scaling.
    const int longEdge = std::max(job.size.width(), job.size.height());
    cinfo.scale_denom = 8;
    cinfo.scale_num = 8;
    if (job.scaledEdge > 0)
        while (cinfo.scale_num > 1 && qint64(longEdge) * (cinfo.scale_num - 1) >= qint64(job.scaledEdge) * 8)
            --cinfo.scale_num;
    jpeg_calc_output_dimensions(&cinfo);
    const QSize out(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    // The decoded picture counts against the limit with what libjpeg keeps.
    const qint64 pictureBytes = qint64(out.width()) * out.height() * 3;
    if (pictureBytes > AllocationLimitBytes / 2) {
        state.failure = JpegFailure::Memory;
        return false;
    }
    cinfo.mem->max_memory_to_use = static_cast<long>(AllocationLimitBytes - pictureBytes);
    jpeg_start_decompress(&cinfo);
    job.picture =
        QImage(out, cinfo.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (job.picture.isNull()) {
        state.failure = JpegFailure::Memory;
        return false;
    }
    JSAMPARRAY cmykRow =
        cinfo.out_color_space == JCS_CMYK
            ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1)
            : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        uchar* line = job.picture.scanLine(static_cast<int>(cinfo.output_scanline));
        if (!cmykRow) {
            JSAMPROW row = line;
            jpeg_read_scanlines(&cinfo, &row, 1);
            continue;
        }
        jpeg_read_scanlines(&cinfo, cmykRow, 1);
        // As Adobe writes CMYK, inverted: white is 255 in every channel.
        const JSAMPLE* in = cmykRow[0];
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x, in += 4, line += 3) {
            line[0] = static_cast<uchar>(in[0] * in[3] / 255);
            line[1] = static_cast<uchar>(in[1] * in[3] / 255);
            line[2] = static_cast<uchar>(in[2] * in[3] / 255);
        }
    }
    // Reads on to the end marker: a file cut after its last row is found here.
    jpeg_finish_decompress(&cinfo);
    return true;
}

// The picture as an orientation tag says it should stand: mirrored or
// flipped first, then turned a quarter clockwise.
QImage upright(const QImage& picture, QImageIOHandler::Transformations turn) {
    QImage result =
        picture.mirrored(turn & QImageIOHandler::TransformationMirror, turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90)
        result = result.transformed(QTransform().rotate(90));
    return result;
}

} // namespace

PictureReader::PictureReader(const QByteArray& bytes, const QString& shownName)
    : m_bytes(bytes), m_shownName(shownName) {
    QBuffer buffer;
    buffer.setData(m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    m_format = reader.format();
    // The JPEG size as the diary's own check reads it; other formats as Qt does.
    m_size = m_format == "jpeg" ? JpegHeader::read(m_bytes).size : reader.size();
}

QSize PictureReader::fitted(const QSize& size, int edge) {
    const int longEdge = std::max(size.width(), size.height());
    if (longEdge <= edge)
        return size;
    const auto side = [&](int length) {
        return std::max(1, static_cast<int>((qint64(length) * edge + longEdge / 2) / longEdge));
    };
    return {side(size.width()), side(size.height())};
}

void PictureReader::checkSize(const QSize& size) const {
    if (qint64(size.width()) * size.height() > MaxPixels)
        throw DataError(QStringLiteral("图片“%1”有 %2×%3 像素，太大了，无法读取。")
                            .arg(native(m_shownName))
                            .arg(size.width())
                            .arg(size.height()));
    if (m_largestEdge > 0 && std::max(size.width(), size.height()) > m_largestEdge)
        throw DataError(QStringLiteral("图片“%1”有 %2×%3 像素，比本程序保存的图片大（长边最多 %4 像素），无法读取。")
                            .arg(native(m_shownName))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(m_largestEdge));
}

QImage PictureReader::read() const {
    if (m_format.isEmpty())
        throw DataError(QStringLiteral("“%1”不是图片文件，或者是本程序不能读取的图片格式。").arg(native(m_shownName)));
    if (m_size.isValid())
        checkSize(m_size);
    QImage picture = m_format == "jpeg" ? readJpeg() : readOther();
    // A format that gives no size before decoding is shrunk once decoded.
    if (m_scaledEdge > 0 && fitted(picture.size(), m_scaledEdge) != picture.size())
        picture = picture.scaled(fitted(picture.size(), m_scaledEdge), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QImage PictureReader::readJpeg() const {
    JpegJob job{&m_bytes, m_largestEdge, m_scaledEdge, QSize(), QByteArray(), QImage()};
    JpegState state{};
    jpeg_decompress_struct cinfo{};
    const bool decoded = decodeJpeg(job, state, cinfo);
    jpeg_destroy_decompress(&cinfo);
    const QString name = native(m_shownName);
    switch (decoded ? JpegFailure::None : state.failure) {
    case JpegFailure::None:
        break;
    case JpegFailure::TooLarge:
        checkSize(job.size);
        break;
    case JpegFailure::Damaged:
        throw DataError(QStringLiteral("图片“%1”已损坏或不完整，无法读取（%2）。")
                            .arg(name, QString::fromLocal8Bit(state.message)));
    case JpegFailure::Memory:
        throw DataError(
            QStringLiteral("图片“%1”太大，读取它需要的内存超过了 %2 MB。").arg(name).arg(AllocationLimitMb));
    case JpegFailure::Scans:
        throw DataError(QStringLiteral("图片“%1”已损坏，无法读取（它分成了超过 %2 次扫描）。").arg(name).arg(MaxScans));
    case JpegFailure::Format:
        throw DataError(QStringLiteral("图片“%1”的颜色格式是本程序不能读取的。").arg(name));
    case JpegFailure::Other:
        throw DataError(
            QStringLiteral("图片“%1”已损坏，无法读取（%2）。").arg(name, QString::fromLocal8Bit(state.message)));
    }
    if (!job.icc.isEmpty())
        job.picture.setColorSpace(QColorSpace::fromIccProfile(job.icc));
    // libjpeg scales by eighths; the rest of the way to the size asked for.
    const QSize wanted = m_scaledEdge > 0 ? fitted(job.size, m_scaledEdge) : job.size;
    if (job.picture.size() != wanted)
        job.picture = job.picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!m_autoTransform)
        return job.picture;
    QBuffer buffer;
    buffer.setData(m_bytes);
    buffer.open(QIODevice::ReadOnly);
    return upright(job.picture, QImageReader(&buffer, "jpeg").transformation());
}

QImage PictureReader::readOther() const {
    QBuffer buffer;
    buffer.setData(m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, m_format);
    reader.setAutoTransform(m_autoTransform);
    // Qt's own limit on a decoded picture, set to the same value by every
    // reader; the size is judged above before anything is decoded.
    QImageReader::setAllocationLimit(AllocationLimitMb);
    if (m_scaledEdge > 0 && m_size.isValid() && fitted(m_size, m_scaledEdge) != m_size)
        reader.setScaledSize(fitted(m_size, m_scaledEdge));
    const QImage picture = reader.read();
    if (picture.isNull())
        throw DataError(
            QStringLiteral("图片“%1”已损坏，无法读取（%2）。").arg(native(m_shownName), reader.errorString()));
    return picture;
}
