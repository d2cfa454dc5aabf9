// Tamsoguard's document: it holds nothing; a new one is titled "Orvane", so
// the frame's title is "Orvane - Tamsoguard", the title a second start of
// the program looks for.
#pragma once

#include "platform/afx/application/doc_view.h"

inline constexpr char kDocumentTitle[] = "Orvane";

class CZpxWakeDoc : public CDocument {
 public:
  static const CRuntimeClass classCZpxWakeDoc;
  const CRuntimeClass* GetRuntimeClass() const override;
  static void* CreateObject();

  BOOL OnNewDocument() override;
};
