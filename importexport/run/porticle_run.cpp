// porticle-run: drives the import/export object as the dialog library does,
// created by its ProgID, from the command line.
//
//   porticle-run register
//   porticle-run export OPTIONS KIND:ID...   writes the objects into --file
//   porticle-run list OPTIONS                prints the file's listed entries
//   porticle-run import OPTIONS KIND:ID...   stores the chosen entries
//   porticle-run sequence-export|sequence-import --dsn NAME --user NAME --file PATH
//                                            writes or reads a sequence file
//
// OPTIONS: --dsn NAME --user NAME --database NAME --site CODE --store ID
// --file PATH [--par DIR] [--pix DIR] [--no-genes] [--no-production]
// [--republish 0|1]. KIND is kiv, plate, probe, group (array group),
// genegroup or design. The password is taken from the environment variable
// PORTICLE_RUN_PASSWORD (none: the driver's own look-up, a password file).
// Every progress call is printed as "progress OPERATION KIND VALUE", the
// error text and the message list at the end; the sequence object's events
// as "begin READ MODE", "transfer TYPE INDEX TOTAL", "action TEXT" and "end".
// The exit status is 0 when the run succeeded and 1 otherwise.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "importexport/Porticle.h"

namespace {

namespace au = platform::automation;
using porticle::HRESULT;
using porticle::IPorticleO;
using porticle::IPorticleOEvent;
using porticle::ISequence;

void Progress(std::int32_t operation, std::int32_t kind, std::int32_t value) {
  std::printf("progress %d %d %d\n", operation, kind, value);
  std::fflush(stdout);
}

// Prints the sequence object's events as they come.
class PrintingSink : public au::Object<IPorticleOEvent> {
 public:
  HRESULT Begin(short bRead, short nMode) override { return Print("begin %d %d\n", bRead, nMode); }
  HRESULT ObjectTransfer(short type, long index, long total) override {
    return Print("transfer %d %ld %ld\n", type, index, total);
  }
  HRESULT Action(const std::string& text) override { return Print("action %s\n", text.c_str()); }
  HRESULT End() override { return Print("end\n"); }

 private:
  template <class... A>
  HRESULT Print(const char* format, A... a) {
    std::printf(format, a...);
    std::fflush(stdout);
    return au::S_OK;
  }
};

int RunSequence(bool read, std::map<std::string, std::string>& options) {
  au::CLSID clsid;
  au::ComPtr<ISequence> sequence;
  au::ComPtr<au::IConnectionPointContainer> container;
  au::ComPtr<au::IConnectionPoint> point;
  auto sink = au::MakeObject<PrintingSink>();
  std::uint32_t cookie = 0;
  if (au::FAILED(au::CLSIDFromProgID(porticle::kSequenceProgId, &clsid)) ||
      au::FAILED(au::CoCreateInstance(clsid, au::CLSCTX_INPROC_SERVER, &sequence)) || !sequence ||
      au::FAILED(sequence.As(&container)) ||
      au::FAILED(container->FindConnectionPoint(au::IidOf<IPorticleOEvent>(), point.Put())) ||
      au::FAILED(point->Advise(sink.Get(), &cookie))) {
    std::fprintf(stderr, "porticle-run: %s cannot be created (run \"porticle-run register\" first)\n",
                 porticle::kSequenceProgId);
    return 1;
  }
  const char* password = std::getenv("PORTICLE_RUN_PASSWORD");
  sequence->put_SequenceFile(options["--file"]);
  short status = 0;
  sequence->initialize(options["--dsn"], options["--user"], password ? password : "", read ? 1 : 0, &status);
  if (status != 0) read ? sequence->importFile(&status) : sequence->exportFile(&status);
  point->Unadvise(cookie);
  std::string text;
  sequence->errorString(&text);
  if (!text.empty()) std::printf("error text:%s\n", text.c_str());
  std::printf("status %d\n", status != 0 ? 1 : 0);
  return status != 0 ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: porticle-run register\n"
               "       porticle-run sequence-export|sequence-import --dsn NAME --user NAME --file PATH\n"
               "       porticle-run export|list|import --dsn NAME --user NAME --database NAME --site CODE "
               "--store ID --file PATH [--par DIR] [--pix DIR] [--no-genes] [--no-production] [--republish 0|1] "
               "[KIND:ID...]\n"
               "KIND: kiv, plate, probe, group, genegroup, design\n");
  return 2;
}

struct Choice {
  std::string kind;
  std::int32_t id = 0;
};

void PrintTexts(IPorticleO* o) {
  std::string text;
  o->getErrorString(&text);
  if (!text.empty()) std::printf("error text:%s\n", text.c_str());
  std::int32_t lines = 0;
  o->get_logMessageCount(&lines);
  for (std::int32_t i = 0; i < lines; ++i) {
    std::string line;
    o->getLogMessage(i, &line);
    std::printf("message: %s\n", line.c_str());
  }
}

// The listed entries of every list, one line each.
void List(IPorticleO* o) {
  using Count = HRESULT (IPorticleO::*)(std::int32_t*);
  using Info = HRESULT (IPorticleO::*)(std::int32_t, std::int32_t*, std::string*, std::int16_t*);
  const struct {
    const char* kind;
    Count count;
    Info info;
  } lists[] = {{"kiv", &IPorticleO::get_KIVCount, &IPorticleO::getKIVInfo},
               {"plate", &IPorticleO::get_plateCount, &IPorticleO::getPlateInfo},
               {"probe", &IPorticleO::get_probeCount, &IPorticleO::getProbeInfo},
               {"group", &IPorticleO::kivGroupCount, &IPorticleO::getKIVGroupInfo},
               {"genegroup", &IPorticleO::getGeneGroupCount, &IPorticleO::getGeneGroupInfo},
               {"design", &IPorticleO::get_KivDesignCount, &IPorticleO::getKivDesignInfo}};
  for (const auto& l : lists) {
    std::int32_t n = 0;
    (o->*l.count)(&n);
    for (std::int32_t i = 0; i < n; ++i) {
      std::int32_t id = 0;
      std::string text;
      std::int16_t ok = 0;
      (o->*l.info)(i, &id, &text, &ok);
      std::printf("%s %d %s\n", l.kind, id, text.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "register") {
    const std::int32_t hr = PorticleRegisterServer();
    std::printf("register: %s\n", hr == au::S_OK ? "done" : "failed");
    return hr == au::S_OK ? 0 : 1;
  }
  const bool sequence = command == "sequence-export" || command == "sequence-import";
  if (command != "export" && command != "list" && command != "import" && !sequence) return Usage();
  std::map<std::string, std::string> options = {{"--par", ""}, {"--pix", ""}, {"--republish", "1"}};
  bool genes = true, production = true;
  std::vector<Choice> choices;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-genes") {
      genes = false;
    } else if (a == "--no-production") {
      production = false;
    } else if (a.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return Usage();
      options[a] = argv[++i];
    } else {
      const std::size_t colon = a.find(':');
      if (colon == std::string::npos) return Usage();
      Choice c;
      c.kind = a.substr(0, colon);
      c.id = static_cast<std::int32_t>(std::strtol(a.c_str() + colon + 1, nullptr, 10));
      choices.push_back(c);
    }
  }
  if (sequence) {
    for (const char* required : {"--dsn", "--user", "--file"})
      if (options[required].empty()) return Usage();
    return RunSequence(command == "sequence-import", options);
  }
  for (const char* required : {"--dsn", "--user", "--database", "--site", "--store", "--file"})
    if (options[required].empty()) return Usage();

  au::CLSID clsid;
  au::ComPtr<IPorticleO> o;
  if (au::FAILED(au::CLSIDFromProgID(porticle::kPorticleProgId, &clsid)) ||
      au::FAILED(au::CoCreateInstance(clsid, au::CLSCTX_INPROC_SERVER, &o)) || !o) {
    std::fprintf(stderr, "porticle-run: %s cannot be created (run \"porticle-run register\" first)\n",
                 porticle::kPorticleProgId);
    return 1;
  }
  const char* password = std::getenv("PORTICLE_RUN_PASSWORD");
  const bool read = command != "export";
  o->put_importExportPathAndFile(options["--file"]);
  o->put_parPath(options["--par"]);
  o->put_pixPath(options["--pix"]);
  o->put_exportGenes(genes ? 1 : 0);
  o->put_exportProduction(production ? 1 : 0);
  o->put_Republish(options["--republish"] == "0" ? 0 : 1);
  std::int16_t status = 0;
  o->initialize(options["--site"], options["--dsn"], options["--database"], options["--user"],
                password ? password : "", options["--store"],
                au::Variant(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&Progress))), read ? 1 : 0,
                &status);
  if (status != 0 && command == "list") List(o.Get());
  if (status != 0 && command != "list") {
    for (const Choice& c : choices) {
      HRESULT hr = au::S_OK;
      if (c.kind == "kiv")
        hr = read ? o->selectKIV(c.id) : o->addKIVID(c.id, "");
      else if (c.kind == "plate")
        hr = read ? o->selectPlate(c.id) : o->addPlateID(c.id, "");
      else if (c.kind == "probe")
        hr = read ? o->selectProbe(c.id) : o->addProbeID(c.id, "");
      else if (c.kind == "group")
        hr = read ? o->selectKIVGroup(c.id) : o->addKIVGroupID(c.id, "");
      else if (c.kind == "genegroup")
        hr = read ? o->selectGeneGroup(c.id) : o->addGeneGroupId(c.id, "");
      else if (c.kind == "design")
        hr = read ? o->selectKIVDesign(c.id) : o->addKivDesignID(c.id, "");
      else
        return Usage();
      if (hr != au::S_OK) std::printf("not in the file: %s:%d\n", c.kind.c_str(), c.id);
    }
    if (read)
      o->importFile(&status);
    else
      o->exportDB(&status);
  }
  PrintTexts(o.Get());
  std::printf("status %d\n", status != 0 ? 1 : 0);
  return status != 0 ? 0 : 1;
}
