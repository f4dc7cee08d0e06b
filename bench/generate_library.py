#!/usr/bin/env python3
"""Generates a realistic library folder for benchmarks: N materials of every
category over several years, a tenth of them archived into dated collections,
a few trashed, with their stored files (small, so that the folder stays cheap).

usage: generate_library.py COUNT FOLDER"""
import json, os, random, sys, uuid

REFERENCE = 978307200

WORDS = ("meeting notes draft invoice receipt travel plan ticket photo sketch idea recipe "
         "budget report lecture interview summary article quote design mockup bug fix "
         "release checklist 会议 报告 旅行 照片 Rechnung Reise café résumé заметка фото").split()

def main():
    count, folder = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(count)
    originals = os.path.join(folder, "Originals")
    os.makedirs(originals, exist_ok=True)
    start = 1797379200 - 4 * 365 * 86400
    records = []
    batch = None
    for index in range(count):
        cid = str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper()
        date = start + index * (4 * 365 * 86400 / count) + rng.random()
        kind = rng.choice(["screenshot"] * 4 + ["image"] * 2 + ["text"] * 3 + ["audio", "video", "file"])
        title = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 6)))
        extension = {"screenshot": "png", "image": "jpg", "text": "txt", "audio": "m4a", "video": "mov", "file": "pdf"}[kind]
        file = f"{cid}.{extension}"
        record = {"id": cid, "name": f"{title}.{extension}" if kind != "text" else title[:48], "kind": kind,
                  "date": round(date - REFERENCE, 6), "file": file, "archived": False, "trashed": rng.random() < 0.03,
                  "source": rng.choice(["manual", "automatic"]),
                  "origin": rng.choice(["clipboard", "fileImport", "dragDrop", "screenshot", "recording", "quickNote"])}
        if kind == "text":
            record["text"] = " ".join(rng.choice(WORDS) for _ in range(rng.randint(5, 40)))
            record["category"] = "text"
        if rng.random() < 0.1:
            if batch is None or rng.random() < 0.05:
                batch = (str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper(), date - REFERENCE, rng.randint(1, 9))
            record.update({"archived": True, "batch": batch[0], "collectionDate": round(batch[1], 6),
                           "collectionKind": "daily", "collectionNumber": batch[2]})
        if rng.random() < 0.05:
            record["favorite"] = True
        records.append(record)
        with open(os.path.join(originals, file), "w") as out:
            out.write(record.get("text", "x"))
    text = json.dumps(records, ensure_ascii=False, separators=(",", ":")).replace("/", "\\/")
    with open(os.path.join(folder, "library.json"), "w", encoding="utf-8") as out:
        out.write(text)

main()
