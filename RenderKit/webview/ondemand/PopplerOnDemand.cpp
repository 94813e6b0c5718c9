/*
 * Defines the poppler functions the program calls: the definitions under `extern "C"` carry
 * poppler's names and pass their arguments to the real function, found in the library at the first
 * call. usable() is to be asked first, since a failed lookup in a definition ends the program.
 */
#include "../PopplerLibrary.h"

#include "OnDemandFunction.h"

#include <PlatformKit/Logger.h>

#include <poppler.h>

// Kept inside the program as WebKit's are (WebKitOnDemand.cpp).

namespace ostrel {

namespace {

// Made at the first call and shared, so usable() and the definitions below work on the same
// library object.
OnDemandLibrary& poppler()
{
    static OnDemandLibrary library { OSTREL_POPPLER_SONAME };
    return library;
}

}

bool PopplerLibrary::usable()
{
    // The lookup opens the library if need be; a null answer is logged and returned as false,
    // where the definitions below would abort.
    if (poppler().symbol("poppler_document_new_from_bytes"))
        return true;
    Logger(LogCategory::app).error("The PDF reader is not usable: %{public}s", poppler().failure().c_str());
    return false;
}

}

#define OSTREL_POPPLER(name) OSTREL_ON_DEMAND(ostrel::poppler, name)

extern "C" {

PopplerDocument* poppler_document_new_from_bytes(GBytes* bytes, const char* password, GError** error) { return OSTREL_POPPLER(poppler_document_new_from_bytes)(bytes, password, error); }
int poppler_document_get_n_pages(PopplerDocument* document) { return OSTREL_POPPLER(poppler_document_get_n_pages)(document); }
PopplerPage* poppler_document_get_page(PopplerDocument* document, int index) { return OSTREL_POPPLER(poppler_document_get_page)(document, index); }
void poppler_page_get_size(PopplerPage* page, double* width, double* height) { OSTREL_POPPLER(poppler_page_get_size)(page, width, height); }
char* poppler_page_get_text(PopplerPage* page) { return OSTREL_POPPLER(poppler_page_get_text)(page); }
gboolean poppler_page_get_text_layout(PopplerPage* page, PopplerRectangle** rectangles, guint* count) { return OSTREL_POPPLER(poppler_page_get_text_layout)(page, rectangles, count); }
GList* poppler_page_get_image_mapping(PopplerPage* page) { return OSTREL_POPPLER(poppler_page_get_image_mapping)(page); }
void poppler_page_free_image_mapping(GList* list) { OSTREL_POPPLER(poppler_page_free_image_mapping)(list); }

}
