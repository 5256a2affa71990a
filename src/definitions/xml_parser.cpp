#include "definitions/xml_parser.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "definitions/definitions_handler.h"
#include "platform/platform.h"

namespace lxniccfg {
namespace {

// Entity expansions allowed in one document. The files read here need none;
// the bound keeps a document of nested entities from growing without limit.
constexpr XMLSize_t kEntityExpansionLimit = 100;

// Streams a file's bytes to the parser through the platform layer, showing
// each chunk to an observer on the way; the observer may end the document
// within a chunk. The first bytes may have been read ahead (head): they are
// handed on first, as if read then.
class FileStream : public xercesc::BinInputStream {
public:
    FileStream(platform::InputFile &file, std::string_view head, const ByteObserver *observer)
        : file_(file), head_(head), observer_(observer) {}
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
        position_ += static_cast<XMLFilePos>(kept);
        return static_cast<XMLSize_t>(kept);
    }
    const XMLCh *getContentType() const override { return nullptr; }

private:
    platform::InputFile &file_;
    std::string_view head_;
    const ByteObserver *observer_;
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
    xercesc::BinInputStream *makeStream() const override {
        if (!file_.isOpen()) return nullptr;  // the parser reports the failure
        // The parser takes ownership.
        return headFailed_ ? new FileStream(file_, {}, observer_) : new FileStream(file_, head_, observer_);
    }

private:
    static constexpr std::size_t kHeadBytes = 4096;
    platform::InputFile &file_;
    const ByteObserver *observer_;
    std::string head_;
    bool headFailed_ = false;
};

// Whether the start of a document shows its prolog whole and without a
// document type declaration: an optional UTF-8 byte order mark, white space,
// processing instructions (the XML declaration among them) and comments, up
// to the root element's start tag. Anything else (another encoding, a
// prolog longer than head, a name not ASCII) counts as not shown.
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
            i += 2;
            if (!skipPast("?>")) return false;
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

void ParseXml(const xercesc::InputSource &source, std::string_view head, HardenedHandler &handler) {
    xercesc::SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);

    HardenedParser parser(handler);
    // A document without a document type declaration is read by the
    // parser's well-formedness scanner: it reports the same events and
    // errors as the full one, with less work per tag, but would skip a
    // document type declaration unread. Such a document declares no
    // entities, so there is no expansion to bound; that scanner would count
    // every reference to a predefined entity (&amp;) against the bound.
    const bool wellFormedOnly = PrologWithoutDocumentType(head);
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

void Parse(const xercesc::InputSource &source, std::string_view head, const ElementSink &sink) {
    DefinitionsHandler handler(sink);
    ParseXml(source, head, handler);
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
    OpenFileSource source(file, systemId, nullptr);
    ParseXml(source, source.head(), handler);
}

void ParseXmlFile(platform::InputFile &file, const std::string &systemId, HardenedHandler &handler,
                  const ByteObserver &observer) {
    OpenFileSource source(file, systemId, &observer);
    ParseXml(source, source.head(), handler);
}

void ParseXmlFile(const std::string &path, const std::string &systemId, const ElementSink &sink) {
    DefinitionsHandler handler(sink);
    ParseXmlFile(path, systemId, handler);
}

void ParseXmlFile(const std::string &path, const std::string &systemId, ElementList &elements) {
    ParseXmlFile(path, systemId, [&](XmlElement &&e) { elements.append(std::move(e)); });
}

void ParseXmlBuffer(const char *data, std::size_t size, HardenedHandler &handler) {
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(data), size, "buffer");
    ParseXml(source, std::string_view(data, size), handler);
}

void ParseXmlBuffer(const char *data, std::size_t size, ElementList &elements) {
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(data), size, "buffer");
    Parse(source, std::string_view(data, size), [&](XmlElement &&e) { elements.append(std::move(e)); });
}

}  // namespace lxniccfg
