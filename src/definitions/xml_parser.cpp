#include "definitions/xml_parser.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "definitions/definitions_handler.h"
#include "platform/platform.h"

namespace lxniccfg {
namespace {

// Entity expansions allowed in one document. The files read here need none;
// the bound keeps a document of nested entities from growing without limit.
constexpr XMLSize_t kEntityExpansionLimit = 100;

// The parser's well-formedness scanner checks a start tag for a repeated
// attribute name by comparing each attribute with every one before it: time
// that grows with the square of their number. A document it reads may hold
// no start tag of more than kMostEquals attributes; counted as '=' signs
// between two '<' (a value may hold '=' too, but no '<'), so the count is
// never below the number of attributes. Only a run of more than kShortRun
// bytes can hold that many (an attribute takes 4 bytes at least), so only
// such runs are counted: the bytes are looked at a window of kShortRun at a
// time, from its end back to the last '<' in it, and counted only when
// there is none. Documents of this kind hold a few dozen at most.
class StartTagBound {
public:
    static constexpr std::size_t kMostEquals = 256;

    // Takes the next bytes of the document; throws once a run exceeds the bound.
    void pass(const unsigned char *bytes, std::size_t size) {
        const unsigned char *p = bytes;
        const unsigned char *const end = bytes + size;
        while (p < end) {
            // The run so far (run_ bytes, equals_ of them '=') may grow by
            // room bytes without being counted.
            const std::size_t room = kShortRun - std::min(run_, kShortRun);
            const std::size_t window = std::min(room + 1, static_cast<std::size_t>(end - p));
            const auto last = std::find(std::make_reverse_iterator(p + window), std::make_reverse_iterator(p), '<');
            if (last != std::make_reverse_iterator(p)) {
                run_ = 0;
                equals_ = 0;
                p = last.base();  // just after that '<'
                continue;
            }
            const unsigned char *runEnd = p + window;
            if (window > room) {
                // Longer than kShortRun: counted up to its end.
                const auto *open = static_cast<const unsigned char *>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
                runEnd = open ? open : end;
            }
            run_ += static_cast<std::size_t>(runEnd - p);
            equals_ += static_cast<std::size_t>(std::count(p, runEnd, '='));
            if (equals_ > kMostEquals) refuse();
            p = runEnd;
        }
    }

private:
    static constexpr std::size_t kShortRun = 4 * kMostEquals;
    [[noreturn]] static void refuse() {
        static const XMLCh kMessage[] = u"a start tag holds more than 256 '=' signs";
        throw xercesc::SAXParseException(kMessage, nullptr, nullptr, 0, 0);
    }
    std::size_t run_ = 0;     // bytes since the last '<'
    std::size_t equals_ = 0;  // '=' signs counted among them
};

// Streams a file's bytes to the parser through the platform layer, showing
// each chunk to an observer on the way; the observer may end the document
// within a chunk. The first bytes may have been read ahead (head): they are
// handed on first, as if read then.
class FileStream : public xercesc::BinInputStream {
public:
    FileStream(platform::InputFile &file, std::string_view head, const ByteObserver *observer, StartTagBound *bound)
        : file_(file), head_(head), observer_(observer), bound_(bound) {}
    XMLFilePos curPos() const override { return position_; }
    XMLSize_t readBytes(XMLByte *const toFill, const XMLSize_t maxToRead) override {
        if (ended_) return 0;
        long n;
        if (!head_.empty()) {
            n = static_cast<long>(std::min<std::size_t>(head_.size(), maxToRead));
            std::memcpy(toFill, head_.data(), static_cast<std::size_t>(n));
            head_.remove_prefix(static_cast<std::size_t>(n));
        } else {
            n = file_.read(toFill, maxToRead);
        }
        if (n < 0)
            throw xercesc::RuntimeException(__FILE__, __LINE__,
                                            xercesc::XMLExcepts::File_CouldNotReadFromFile);
        std::size_t kept = static_cast<std::size_t>(n);
        if (n > 0 && observer_ && *observer_) {
            kept = std::min(kept, (*observer_)(toFill, static_cast<std::size_t>(n)));
            ended_ = kept < static_cast<std::size_t>(n);
        }
        if (bound_) bound_->pass(toFill, kept);
        position_ += static_cast<XMLFilePos>(kept);
        return static_cast<XMLSize_t>(kept);
    }
    const XMLCh *getContentType() const override { return nullptr; }

private:
    platform::InputFile &file_;
    std::string_view head_;
    const ByteObserver *observer_;
    StartTagBound *bound_;
    XMLFilePos position_ = 0;
    bool ended_ = false;
};

// The document in an open file; the file stays with the caller. Its first
// bytes are read at once (head), so that the parser can be chosen by them.
class OpenFileSource : public xercesc::InputSource {
public:
    OpenFileSource(platform::InputFile &file, const std::string &systemId, const ByteObserver *observer)
        : file_(file), observer_(observer) {
        std::u16string id = fromUtf8(systemId);
        setSystemId(id.c_str());
        if (file_.isOpen()) {
            head_.resize(kHeadBytes);
            const long n = file_.read(head_.data(), head_.size());
            // A read error is the stream's to report, on the parser's first read.
            headFailed_ = n < 0;
            head_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        }
    }
    std::string_view head() const { return head_; }
    // Makes the stream hold the document to the bound as it is read.
    void bound(StartTagBound *bound) { bound_ = bound; }
    xercesc::BinInputStream *makeStream() const override {
        if (!file_.isOpen()) return nullptr;  // the parser reports the failure
        // The parser takes ownership.
        return new FileStream(file_, headFailed_ ? std::string_view() : std::string_view(head_), observer_, bound_);
    }

private:
    static constexpr std::size_t kHeadBytes = 4096;
    platform::InputFile &file_;
    const ByteObserver *observer_;
    std::string head_;
    bool headFailed_ = false;
    StartTagBound *bound_ = nullptr;
};

// Whether an XML declaration names no encoding (UTF-8) or one in which every
// byte '<' and '=' is that character, as the bound on start tags counts
// them (not so in UTF-7 or ISO-2022-JP, say).
bool EncodingKeepsMarkupBytes(std::string_view declaration) {
    static constexpr std::string_view kKept[] = {"utf-8", "us-ascii", "iso-8859-1", "windows-1252", "shift_jis"};
    std::size_t i = declaration.find("encoding");
    if (i == std::string_view::npos) return true;
    i += 8;
    auto skipSpaces = [&] {
        while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r' ||
                                          declaration[i] == '\n'))
            ++i;
    };
    skipSpaces();
    if (i >= declaration.size() || declaration[i] != '=') return false;
    ++i;
    skipSpaces();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return false;
    const std::size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos) return false;
    std::string name(declaration.substr(i + 1, close - i - 1));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::find(std::begin(kKept), std::end(kKept), name) != std::end(kKept);
}

// Whether the start of a document shows its prolog whole and without a
// document type declaration: an optional UTF-8 byte order mark, white space,
// processing instructions (the XML declaration among them, naming an
// encoding EncodingKeepsMarkupBytes accepts) and comments, up to the root
// element's start tag. Anything else (another encoding, a prolog longer
// than head, a name not ASCII) counts as not shown.
bool PrologWithoutDocumentType(std::string_view head) {
    std::size_t i = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    auto skipPast = [&](std::string_view end) {
        const std::size_t at = head.find(end, i);
        if (at == std::string_view::npos) return false;
        i = at + end.size();
        return true;
    };
    for (;;) {
        while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
        if (i + 1 >= head.size() || head[i] != '<') return false;
        const char next = head[i + 1];
        if (next == '?') {
            const std::size_t start = i;
            i += 2;
            if (!skipPast("?>")) return false;
            const std::string_view instruction = head.substr(start, i - start);
            const bool declaration = instruction.size() > 5 && instruction.starts_with("<?xml") &&
                                     (instruction[5] == ' ' || instruction[5] == '\t' || instruction[5] == '\r' ||
                                      instruction[5] == '\n');
            if (declaration && !EncodingKeepsMarkupBytes(instruction)) return false;
        } else if (head.substr(i, 4) == "<!--") {
            i += 4;
            if (!skipPast("-->")) return false;
        } else {
            return (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '_' || next == ':';
        }
    }
}

// A SAX parser that refuses a document naming an external DTD subset as soon
// as its document type declaration is read.
class HardenedParser : public xercesc::SAXParser {
public:
    explicit HardenedParser(HardenedHandler &handler) : handler_(handler) {}
    void doctypeDecl(const xercesc::DTDElementDecl &root, const XMLCh *const publicId,
                     const XMLCh *const systemId, const bool hasIntSubset,
                     const bool hasExtSubset) override {
        if (hasExtSubset) handler_.refuseExternal(publicId, systemId);
        SAXParser::doctypeDecl(root, publicId, systemId, hasIntSubset, hasExtSubset);
    }
    // Lets the handler read the start tag's attributes from the scanner's
    // list while the SAX 1 parser reports the element.
    void startElement(const xercesc::XMLElementDecl &element, const unsigned int uriId, const XMLCh *const prefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr> &attributes, const XMLSize_t count,
                      const bool isEmpty, const bool isRoot) override {
        handler_.setScannedAttributes(&attributes, count);
        SAXParser::startElement(element, uriId, prefix, attributes, count, isEmpty, isRoot);
        handler_.setScannedAttributes(nullptr, 0);
    }

private:
    HardenedHandler &handler_;
};

// Parses with the full scanner, or with the parser's well-formedness
// scanner (wellFormedOnly), for a document without a document type
// declaration: it reports the same events and errors as the full one, with
// less work per tag, but would skip a document type declaration unread.
// Such a document declares no entities, so there is no expansion to bound;
// that scanner would count every reference to a predefined entity (&amp;)
// against the bound. The caller holds the document to StartTagBound.
void ParseXml(const xercesc::InputSource &source, bool wellFormedOnly, HardenedHandler &handler) {
    xercesc::SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);

    HardenedParser parser(handler);
    if (wellFormedOnly) parser.useScanner(xercesc::XMLUni::fgWFXMLScanner);
    parser.setValidationScheme(xercesc::SAXParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    if (!wellFormedOnly) parser.setSecurityManager(&security);
    parser.setDocumentHandler(&handler);
    parser.setErrorHandler(&handler);
    parser.setEntityResolver(&handler);
    parser.setDTDHandler(&handler);  // also makes the parser report the document type
    parser.parse(source);
    handler.finish();
}

void ParseOpenFile(platform::InputFile &file, const std::string &systemId, HardenedHandler &handler,
                   const ByteObserver *observer) {
    OpenFileSource source(file, systemId, observer);
    StartTagBound bound;
    const bool wellFormedOnly = PrologWithoutDocumentType(source.head());
    if (wellFormedOnly) source.bound(&bound);
    ParseXml(source, wellFormedOnly, handler);
}

void ParseBuffer(const char *data, std::size_t size, HardenedHandler &handler) {
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(data), size, "buffer");
    const bool wellFormedOnly = PrologWithoutDocumentType(std::string_view(data, size));
    if (wellFormedOnly) StartTagBound().pass(reinterpret_cast<const unsigned char *>(data), size);
    ParseXml(source, wellFormedOnly, handler);
}

}  // namespace

bool InitializeXmlLibrary() {
    try {
        xercesc::XMLPlatformUtils::Initialize();
        return true;
    } catch (const xercesc::XMLException &) {
        return false;
    }
}

void TerminateXmlLibrary() { xercesc::XMLPlatformUtils::Terminate(); }

XmlLibrarySession::XmlLibrarySession() : ok_(InitializeXmlLibrary()) {}

XmlLibrarySession::~XmlLibrarySession() {
    if (ok_) TerminateXmlLibrary();
}

void ParseXmlFile(const std::string &path, const std::string &systemId, HardenedHandler &handler) {
    platform::InputFile file;
    file.open(path);  // a file that cannot be opened makes the parse fail
    ParseOpenFile(file, systemId, handler, nullptr);
}

void ParseXmlFile(platform::InputFile &file, const std::string &systemId, HardenedHandler &handler,
                  const ByteObserver &observer) {
    ParseOpenFile(file, systemId, handler, &observer);
}

void ParseXmlFile(const std::string &path, const std::string &systemId, const ElementSink &sink) {
    DefinitionsHandler handler(sink);
    ParseXmlFile(path, systemId, handler);
}

void ParseXmlFile(const std::string &path, const std::string &systemId, ElementList &elements) {
    ParseXmlFile(path, systemId, [&](XmlElement &&e) { elements.append(std::move(e)); });
}

void ParseXmlBuffer(const char *data, std::size_t size, HardenedHandler &handler) {
    ParseBuffer(data, size, handler);
}

void ParseXmlBuffer(const char *data, std::size_t size, ElementList &elements) {
    DefinitionsHandler handler([&](XmlElement &&e) { elements.append(std::move(e)); });
    ParseBuffer(data, size, handler);
}

}  // namespace lxniccfg
