#pragma once
// What print jobs hold in memory, counted by the code that holds it: the decoded photos alive
// in this process now, and the most alive at once since the last reset. A job decodes a photo
// when it places its record (to answer for it) and again when the photo's page is drawn, and
// lets it go at once each time, so the peak is a page's photos, whatever the job's length.
namespace zelta::print {

int pictures_held();
int pictures_held_peak();
void reset_pictures_held_peak();  // the peak starts again from what is held now

// For the tests: the nth photo decode from now (1: the next) finds no memory, as an allocation
// that fails does (std::bad_alloc); 0 takes the fault back.
void fail_photo_decode_for_memory(int nth);
// The same for the nth record written to a job from now, as the job places it.
void fail_record_write_for_memory(int nth);
// The same for the nth write of the PDF writer from now; pdf_writes() counts them, so that a test
// can make the last one fail, as the writer writes the document's end.
void fail_pdf_write_for_memory(int nth);
long pdf_writes();

}  // namespace zelta::print
