// Tamsoguard's document; see zpxwake_doc.h.
#include "supplicant/shell/zpxwake_doc.h"

// The runtime class below stores this function, so the document template can create the document
// without knowing its type.
void* CZpxWakeDoc::CreateObject() { return new CZpxWakeDoc; }
const CRuntimeClass CZpxWakeDoc::classCZpxWakeDoc = {"CZpxWakeDoc", &CDocument::classCDocument,
                                                     &CZpxWakeDoc::CreateObject};
const CRuntimeClass* CZpxWakeDoc::GetRuntimeClass() const { return &classCZpxWakeDoc; }

BOOL CZpxWakeDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  // Set only once the base has accepted the new document; kRunningTitle must change along with it.
  SetTitle(kDocumentTitle);
  return TRUE;
}
