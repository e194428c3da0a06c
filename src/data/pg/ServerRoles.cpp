/*
 * Divides the rights over a server database among three roles named after it: an owner that holds
 * the tables and functions, the clerks who write the rows, and the supervisors who fill in the one
 * column withheld from the clerks. setUp makes the roles and hands the objects over in one
 * transaction, while handOver repeats only the second half. requireTableRights changes nothing and
 * only asks the server what the session may do. The changes are made by DO blocks, which take no
 * parameters, so handOverIn passes them the program's table names through settings of the
 * transaction.
 */
#include "data/pg/ServerRoles.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Schema.h"
#include "data/pg/ServerSchema.h"

namespace data::serverroles {

namespace {

// The connection's role may create in the schema and has the privileges of the owner of every
// table, sequence and function there.
const char *const kTableRightsSql = R"sql(
SELECT session_user::text, has_schema_privilege(current_schema(), 'CREATE') AND NOT EXISTS (
    SELECT FROM pg_class WHERE relnamespace = current_schema()::regnamespace
        AND relkind IN ('r', 'S') AND NOT pg_has_role(relowner, 'USAGE')
    UNION ALL
    SELECT FROM pg_proc WHERE pronamespace = current_schema()::regnamespace
        AND NOT pg_has_role(proowner, 'USAGE'))
)sql";

// The database's owner with the right to create roles, or a superuser.
const char *const kMaySetUpSql = R"sql(
SELECT session_user::text, r.rolsuper OR (r.rolcreaterole AND pg_has_role(session_user, d.datdba,
    'MEMBER'))
FROM pg_roles r, pg_database d WHERE r.rolname = session_user AND d.datname = current_database()
)sql";

// The two roles' names, and the other login roles that may act as the owner.
const char *const kRoleNamesSql = R"sql(
SELECT current_database() || '_dono', current_database() || '_caixas',
    current_database() || '_supervisores',
    (SELECT string_agg(rolname, ', ' ORDER BY rolname) FROM pg_roles WHERE rolcanlogin
        AND rolname <> session_user AND NOT rolsuper
        AND pg_has_role(oid, current_database() || '_dono', 'USAGE'))
)sql";

// The roles, made or mended.
const char *const kRolesSql = R"sql(
DO $roles$
DECLARE
    owner_role text := current_database() || '_dono';
    clerks_role text := current_database() || '_caixas';
    supervisors_role text := current_database() || '_supervisores';
    here text := current_schema();
BEGIN
    IF octet_length(supervisors_role) > 63 THEN
        RAISE EXCEPTION 'o nome do banco de dados é longo demais para dar nome aos seus papéis';
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = owner_role) THEN
        EXECUTE format('CREATE ROLE %I', owner_role);
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = clerks_role) THEN
        EXECUTE format('CREATE ROLE %I', clerks_role);
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = supervisors_role) THEN
        EXECUTE format('CREATE ROLE %I', supervisors_role);
    END IF;
    -- None logs in: each clerk has a login role of their own, a member of the clerks' role, and
    -- a supervisor's is a member of the supervisors' role, itself a clerk.
    EXECUTE format('ALTER ROLE %I NOLOGIN', owner_role);
    EXECUTE format('ALTER ROLE %I NOLOGIN', clerks_role);
    EXECUTE format('ALTER ROLE %I NOLOGIN', supervisors_role);
    IF NOT pg_has_role(supervisors_role, clerks_role, 'MEMBER') THEN
        EXECUTE format('GRANT %I TO %I', clerks_role, supervisors_role);
    END IF;
    IF pg_has_role(clerks_role, owner_role, 'MEMBER') THEN
        EXECUTE format('REVOKE %I FROM %I', owner_role, clerks_role);
    END IF;
    -- Whoever sets up acts as the owner: to hand it the objects, and to bring them up later.
    IF NOT pg_has_role(session_user, owner_role, 'MEMBER') THEN
        EXECUTE format('GRANT %I TO %I', owner_role, session_user);
    END IF;
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), clerks_role);
    EXECUTE format('REVOKE CREATE ON SCHEMA %I FROM PUBLIC', here);
    EXECUTE format('GRANT USAGE, CREATE ON SCHEMA %I TO %I', here, owner_role);
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', here, clerks_role);
END $roles$
)sql";

// The tables and functions given to the owner role, and the clerks' role's grants, once the roles
// are made and when the session may act as the owner. In the transaction's settings:
// caixolo.setup.writable, the tables the clerks write, by name separated by commas, and
// caixolo.setup.seal, the one function they call; the others are the triggers'; and
// caixolo.setup.confirmed, a table and the columns of it that only the supervisors write, the
// clerks every other one (table:column,column).
const char *const kHandOverSql = R"sql(
DO $handover$
DECLARE
    owner_role text := current_database() || '_dono';
    clerks_role text := current_database() || '_caixas';
    supervisors_role text := current_database() || '_supervisores';
    here text := current_schema();
    confirmed_table text := split_part(lower(current_setting('caixolo.setup.confirmed')), ':', 1);
    confirmed text[] := string_to_array(split_part(lower(current_setting(
        'caixolo.setup.confirmed')), ':', 2), ',');
    others text;
    writable text[] := string_to_array(lower(current_setting('caixolo.setup.writable')), ',');
    seal text := lower(current_setting('caixolo.setup.seal'));
    item record;
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = owner_role)
            OR NOT EXISTS (SELECT FROM pg_roles WHERE rolname = clerks_role)
            OR NOT EXISTS (SELECT FROM pg_roles WHERE rolname = supervisors_role)
            OR NOT pg_has_role(session_user, owner_role, 'MEMBER') THEN
        RETURN;
    END IF;
    FOR item IN SELECT c.oid::regclass AS object, lower(c.relname) AS name,
            (SELECT s.oid::regclass FROM pg_depend d JOIN pg_class s ON s.oid = d.objid
                WHERE d.classid = 'pg_class'::regclass AND d.refobjid = c.oid
                AND s.relkind = 'S') AS sequence
            FROM pg_class c WHERE c.relnamespace = here::regnamespace AND c.relkind = 'r' LOOP
        EXECUTE format('ALTER TABLE %s OWNER TO %I', item.object, owner_role);
        EXECUTE format('REVOKE ALL ON %s FROM PUBLIC, %I', item.object, clerks_role);
        EXECUTE format('GRANT %s ON %s TO %I', CASE WHEN item.name = ANY (writable)
            THEN 'SELECT, INSERT, UPDATE, DELETE' ELSE 'SELECT' END, item.object, clerks_role);
        IF item.sequence IS NOT NULL THEN
            EXECUTE format('REVOKE ALL ON SEQUENCE %s FROM PUBLIC, %I', item.sequence,
                clerks_role);
            EXECUTE format('GRANT %s ON SEQUENCE %s TO %I', CASE WHEN item.name = ANY (writable)
                THEN 'USAGE, SELECT, UPDATE' ELSE 'SELECT' END, item.sequence, clerks_role);
        END IF;
    END LOOP;
    FOR item IN SELECT oid::regprocedure AS routine, lower(proname) AS name FROM pg_proc
            WHERE pronamespace = here::regnamespace AND (prorettype = 'trigger'::regtype
                OR lower(proname) = seal) LOOP
        EXECUTE format('ALTER FUNCTION %s OWNER TO %I', item.routine, owner_role);
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC, %I', item.routine, clerks_role);
        IF item.name = seal THEN
            EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', item.routine, clerks_role);
        END IF;
    END LOOP;
    IF to_regclass(quote_ident(here) || '.' || confirmed_table) IS NOT NULL THEN
        SELECT string_agg(quote_ident(attname), ', ') INTO others FROM pg_attribute
            WHERE attrelid = (quote_ident(here) || '.' || confirmed_table)::regclass
            AND attnum > 0 AND NOT attisdropped AND lower(attname) <> ALL (confirmed);
        EXECUTE format('REVOKE INSERT, UPDATE ON %I.%I FROM %I', here, confirmed_table,
            clerks_role);
        EXECUTE format('REVOKE ALL (%s) ON %I.%I FROM %I, %I', array_to_string(confirmed, ', '),
            here, confirmed_table, clerks_role, supervisors_role);
        EXECUTE format('GRANT INSERT (%s), UPDATE (%s) ON %I.%I TO %I', others, others, here,
            confirmed_table, clerks_role);
        EXECUTE format('GRANT UPDATE (%s) ON %I.%I TO %I', array_to_string(confirmed, ', '),
            here, confirmed_table, supervisors_role);
    END IF;
END $handover$
)sql";

// Read as UTF-8 because the blocks carry accented messages that the server raises as they stand.
// Trimming drops the line breaks at both ends of the raw literals.
QString sql(const char *text) {
    return QString::fromUtf8(text).trimmed();
}

// A cash session's confirmation of a difference beyond the limit: written by a supervisor's own
// connection, which alone may.
const char *const kConfirmedBySupervisors = "tblCashSessions:Supervisor";

// Must run inside a write transaction, since the settings end with it and the block's
// current_setting calls fail without them. While one of the three roles is missing, or the session
// is not a member of the owner role, the block returns with nothing changed. Otherwise it revokes
// before it grants on each object, so a wider right given earlier to PUBLIC or to the clerks' role
// does not survive, and a second run ends in the same grants.
void handOverIn(Connection &connection) {
    // The block lowers the case of these names and of the server's before comparing them. A table
    // of the schema found in neither list leaves the clerks with SELECT alone on it and on its
    // sequence, so a new table that they must write has to be in one of the two.
    QStringList writable;
    for (const auto *tables : {&schema::tables(), &schema::addedTables()})
        for (const Table &t : *tables)
            writable << t.name;
    // The confirmed setting is split at its colon and then at commas, here into the table
    // tblcashsessions and the single column supervisor. A right on a whole table covers all its
    // columns, so the block revokes the clerks' INSERT and UPDATE there before granting them again
    // column by column, without supervisor. The supervisors' role gets UPDATE on that column and
    // has the rest as a member of the clerks' role.
    connection.readRow(QStringLiteral("SELECT set_config('caixolo.setup.writable', ?, true), "
                                      "set_config('caixolo.setup.seal', ?, true), "
                                      "set_config('caixolo.setup.confirmed', ?, true)"),
                       {writable.join(u','), QLatin1String(pg::kServerSeal),
                        QLatin1String(kConfirmedBySupervisors)});
    // One statement covers all the objects, so an error on one of them, such as a table the
    // session may not alter, undoes the whole hand-over.
    connection.execute(sql(kHandOverSql));
}

} // namespace

// Membership counts as ownership here: a role that inherits the owner role's rights passes without
// owning a table itself. A clerk's role is refused, as setUp gives the clerks only USAGE on the
// schema. In an empty schema the right to create is enough.
void requireTableRights(Connection &connection) {
    // The query has no FROM at its top level, so it gives exactly one row and the result is used
    // unchecked.
    const auto rights = connection.readRow(sql(kTableRightsSql));
    if (rights->at(1).toLongLong()) return;
    throw DatabaseError(
        QStringLiteral("o banco de dados precisa ser preparado ou atualizado para esta versão do "
                       "Caixolo, e o papel \"%1\" não pode criar nem alterar as suas tabelas e "
                       "funções: peça ao dono do banco de dados que rode uma vez \"caixolo "
                       "--database ENDEREÇO --setup-roles\".")
            .arg(rights->at(0).toString()));
}

// Meant for objects made after the roles were: a new table belongs to whoever created it, and the
// clerks have no grant on it until this runs. On a database whose roles were never made it commits
// with nothing changed, so callers need not ask first.
void handOver(Connection &connection) {
    Connection::WriteTransaction transaction(connection);
    handOverIn(connection);
    transaction.commit();
}

// Returns the sentences that tell the user what was done. It can be run again on a database
// already set up: roles that exist are kept, put back to NOLOGIN, and given whichever memberships
// they lack.
QStringList setUp(const QString &uri) {
    const std::shared_ptr<Connection> connection = Connection::open(uri);
    // A superuser passes outright. Any other role needs both CREATEROLE and membership in the role
    // that owns the database, so CREATEROLE alone is refused. This is asked before the transaction
    // begins, so a refusal leaves roles and grants as they were.
    const auto may = connection->readRow(sql(kMaySetUpSql));
    const QString role = may->at(0).toString();
    if (!may->at(1).toLongLong())
        throw DatabaseError(QStringLiteral("O papel \"%1\" não pode preparar os papéis deste banco "
                                           "de dados: rode --setup-roles com o papel dono do "
                                           "banco de dados, com o atributo CREATEROLE, ou com o "
                                           "superusuário do servidor. Nada foi alterado.")
                                .arg(role));
    // PostgreSQL undoes CREATE ROLE and GRANT with the transaction like any other change, so a
    // failure in the hand-over does not leave roles behind without their tables.
    Connection::WriteTransaction transaction(*connection);
    // Must come before the hand-over, which does nothing until the roles exist and the session is
    // a member of the owner role; the owner role also needs its CREATE on the schema to be given
    // tables. The block refuses names over PostgreSQL's 63 bytes, checking only the longest:
    // "_supervisores" takes 13, so a database name of 50 bytes passes and one of 51 raises the
    // error.
    connection->execute(sql(kRolesSql));
    handOverIn(*connection);
    transaction.commit();
    // Only valid once the roles exist, because pg_has_role raises an error for a role name it does
    // not find. The names are built by the server from the database's name, as both blocks build
    // them.
    const auto names = connection->readRow(sql(kRoleNamesSql));
    const QString owner = names->at(0).toString();
    const QString clerks = names->at(1).toString();
    const QString supervisors = names->at(2).toString();
    // The two-argument arg() fills both marks in one pass, so a "%2" within a role's name would
    // not be taken for a mark.
    QStringList done{
        QStringLiteral("As tabelas, os gatilhos e as funções pertencem ao papel \"%1\", que "
                       "não entra no servidor; \"%2\" pode agir como ele.")
            .arg(owner, role),
        QStringLiteral("Os caixas entram com papéis próprios, membros de \"%1\", por "
                       "exemplo: createuser --pwprompt --role=%1 caixa")
            .arg(clerks),
        QStringLiteral("Os supervisores, que confirmam uma diferença de caixa além do limite, "
                       "entram com papéis membros de \"%1\", por exemplo: createuser "
                       "--pwprompt --role=%1 supervisor")
            .arg(supervisors)};
    // The aggregate is NULL when no other login role inherits the owner's rights, which reads as
    // an empty string and adds no sentence. Superusers and the session's own role are left out of
    // the list. The rest are named because the clerks' grants do not hold them back.
    if (const QString others = names->at(3).toString(); !others.isEmpty())
        done << QStringLiteral("Também podem agir como o dono, e portanto alterar as "
                               "tabelas e o histórico: %1.")
                    .arg(others);
    return done;
}

} // namespace data::serverroles
