// The stored form of the results: the "ContestResult" document.
//
// Child elements are recognised by their name attributes; their tags are
// not checked on reading, and a child without a name is skipped.
#include <cmath>

#include "common/compressed_xml.h"
#include "common/file_stream.h"
#include "common/result_set.h"
#include "common/xml_attributes.h"

namespace zelkor {

namespace {

// What a missing Evaluation of a judged task or a test reads as: far below
// any real score, so that it shows.
constexpr double kMissingEvaluation = -10000;

void RemoveChildren(pugi::xml_node Node) {
  while (pugi::xml_node child = Node.first_child()) Node.remove_child(child);
}

}  // namespace

void TResultT::XMLSave(pugi::xml_node Node) const {
  WriteText(Node, "TestName", FName);
  WriteFloat(Node, "Evaluation", Evaluation);
  WriteText(Node, "EvaluationText", EvaluationText);
}

void TResultT::XMLLoad(pugi::xml_node Node) {
  Evaluation = ReadFloat(Node, "Evaluation", kMissingEvaluation);
  if (!(Evaluation >= 0) || !std::isfinite(Evaluation)) {
    // No test earns less than nothing: a negative or missing score is 0, and
    // so is a stored NaN or infinity, which no judgement ever gives.
    Evaluation = 0;
    EvaluationText.clear();
  } else {
    EvaluationText = ReadText(Node, "EvaluationText", "");
  }
}

void TResultE::XMLSave(pugi::xml_node Node) const {
  WriteText(Node, "ExamName", FName);
  WriteInteger(Node, "State", state);
  WriteText(Node, "EvaluationText", EvaluationText);
  if (state != jsJudged) return;
  WriteFloat(Node, "Evaluation", Evaluation);
  RemoveChildren(Node);
  for (const TResultT& test : *this) test.XMLSave(Node.append_child("TestResult"));
}

void TResultE::XMLLoad(pugi::xml_node Node) {
  state = static_cast<TJudgeState>(ReadInteger(Node, "State", jsUnknown));
  if (state == jsJudged || state == jsCompileError || state == jsFailure)
    EvaluationText = ReadText(Node, "EvaluationText", "");
  else
    EvaluationText.clear();
  Clear();
  if (state != jsJudged) {
    Evaluation = 0;
    return;
  }
  Evaluation = ReadFloat(Node, "Evaluation", kMissingEvaluation);
  for (pugi::xml_node child : Node.children()) {
    const std::string name = ReadText(child, "TestName", "");
    if (!name.empty()) ObjF(name).XMLLoad(child);
  }
  // A stored NaN or infinity would poison every total it reaches: the sum of
  // the tests stands in for it.
  if (!std::isfinite(Evaluation)) UpdateScore();
}

void TResultC::XMLSave(pugi::xml_node Node) const {
  WriteText(Node, "ContestantName", FName);
  WriteFloat(Node, "Evaluation", Evaluation);
  RemoveChildren(Node);
  for (const TResultE& task : *this) task.XMLSave(Node.append_child("ExamResult"));
}

void TResultC::XMLLoad(pugi::xml_node Node) {
  // The total is taken as stored, not recomputed.
  Evaluation = ReadFloat(Node, "Evaluation", 0);
  Clear();
  for (pugi::xml_node child : Node.children()) {
    const std::string name = ReadText(child, "ExamName", "");
    if (!name.empty()) ObjF(name).XMLLoad(child);
  }
  if (!std::isfinite(Evaluation)) UpdateScore();
}

void TResultSet::XMLSave(pugi::xml_node Node) const {
  RemoveChildren(Node);
  for (const TResultC& contestant : *this) contestant.XMLSave(Node.append_child("ContestantResult"));
}

void TResultSet::XMLLoad(pugi::xml_node Node) {
  Clear();
  for (pugi::xml_node child : Node.children()) {
    const std::string name = ReadText(child, "ContestantName", "");
    if (!name.empty()) ObjF(name).XMLLoad(child);
  }
}

void TResultSet::StreamSave(std::ostream& Stream) const {
  TCompressedXML doc;
  XMLSave(doc.AddRoot("ContestResult"));
  doc.SaveToStream(Stream);
}

void TResultSet::StreamLoad(std::istream& Stream) {
  TCompressedXML doc;
  doc.LoadFromStream(Stream);
  if (pugi::xml_node root = doc.FindRoot("ContestResult")) XMLLoad(root);
}

void TResultSet::FileSave(const std::string& FileName) const {
  TAtomicFileWriter writer(FileName);
  StreamSave(writer.Stream());
  writer.Commit();
}

void TResultSet::FileLoad(const std::string& FileName) {
  TFileReadStream stream(FileName);
  StreamLoad(stream);
}

}  // namespace zelkor
