// Drives `stowpad mcp` through the official MCP client: connect (initialize and the
// initialized notification), list the tools, call both, and check the answers.
// Usage: node mcp_client_test.mjs <stowpad executable> <library folder>
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

// The version the server reports: the build's, "development" when it sets none.
const [stowpad, library, version = "development"] = process.argv.slice(2);
let passed = 0;
let failed = 0;

async function check(name, body) {
  try {
    await body();
    passed += 1;
  } catch (error) {
    failed += 1;
    console.error(`FAIL ${name}: ${error.message}`);
  }
}

function textOf(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  return result.content[0].text;
}

const transport = new StdioClientTransport({
  command: stowpad,
  args: ["mcp"],
  env: { ...process.env, STOWPAD_LIBRARY: library },
  stderr: "pipe",
});
let serverErrors = "";
transport.stderr?.on("data", (chunk) => { serverErrors += chunk; });

const client = new Client({ name: "stowpad-e2e", version: "1.0.0" });
await client.connect(transport);

await check("server identifies itself", async () => {
  assert.deepEqual(client.getServerVersion(), { name: "Stowpad", version });
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
});

await check("lists both tools in order", async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name), ["search_captures", "get_capture"]);
  assert.deepEqual(tools[1].inputSchema.required, ["id"]);
  assert.deepEqual(tools[0].inputSchema.properties.category.enum,
    ["screenshot", "image", "text", "link", "audio", "video", "file"]);
});

await check("search_captures answers with capture records", async () => {
  const result = await client.callTool({ name: "search_captures", arguments: { query: "world: FIRST" } });
  assert.equal(result.isError, undefined);
  const records = JSON.parse(textOf(result));
  assert.equal(records.length, 1);
  assert.equal(records[0].id, "A0000000-0000-4000-8000-000000000002");
  assert.equal(records[0].path, `${library}/Originals/A0000000-0000-4000-8000-000000000002.txt`);
  assert.equal(records[0].offsetSeconds, 12.5);
});

await check("search_captures honours limit and filters", async () => {
  const all = JSON.parse(textOf(await client.callTool({ name: "search_captures", arguments: { limit: 500 } })));
  assert.equal(all.length, 5);
  assert.ok(all.every((record) => record.name !== "Deleted thing"));
  const favorites = JSON.parse(textOf(await client.callTool({
    name: "search_captures", arguments: { favoritesOnly: true } })));
  assert.deepEqual(favorites.map((record) => record.name), ["Screenshot 2023-03-08.png"]);
});

await check("get_capture finds an id in any letter case", async () => {
  const record = JSON.parse(textOf(await client.callTool({
    name: "get_capture", arguments: { id: "a0000000-0000-4000-8000-000000000003" } })));
  assert.equal(record.collectionName, "Trip / plans");
  assert.equal(record.favorite, true);
});

await check("failures are tool results, not protocol errors", async () => {
  const missing = await client.callTool({ name: "get_capture", arguments: { id: "nope" } });
  assert.equal(missing.isError, true);
  assert.equal(textOf(missing), "Capture not found");
});

await check("ping", async () => { assert.deepEqual(await client.ping(), {}); });

await client.close();
await check("nothing on standard error", async () => { assert.equal(serverErrors, ""); });

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
