#include <DocumentView/WebDocumentReader.h>

namespace ostrel {

WebDocumentReader::WebDocumentReader(Clock& clock)
    : m_webView(std::make_unique<ReaderWebView>(ReaderAppearance::standard(), clock))
    , m_reader(m_webView->controller())
{
}

}
