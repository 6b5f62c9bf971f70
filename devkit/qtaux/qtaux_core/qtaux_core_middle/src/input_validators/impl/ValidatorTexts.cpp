/*
 * Holds the translated texts of the validators and picks the one to show. Each table function
 * builds a new map from language to text on every call, localized reduces such a map to a single
 * string, and strengthName selects among the six level tables. No state is kept between calls, so
 * their order does not matter. Placeholders stay in the text until the caller fills them in after
 * localized. The host name and port number validators take an empty error text to mean valid
 * input, so an entry used for an error must not be empty.
 */
#include "input_validators/impl/ValidatorTexts.h"

#include "prime/LanguageUtil.h"
#include "prime/TextLanguage.h"

// Every table lists all ten languages. The texts are UTF-8, typographic characters included.

namespace {

// Level 0. PasswordStrength::rate raises its result to at least 1, so this text belongs to a
// default-constructed PasswordStrength or to one made by fromInt, which also turns numbers outside
// the scale, such as 9, into level 0.
QMap<int, QString> strength0Texts()
{
    return {
        {TextLanguage::German, QStringLiteral("Unakzeptabel schwach")},
        {TextLanguage::English, QStringLiteral("Unacceptably weak")},
        {TextLanguage::Spanish, QStringLiteral("Inaceptablemente débil")},
        {TextLanguage::French, QStringLiteral("Faible inacceptable")},
        {TextLanguage::Hungarian, QStringLiteral("Elfogadhatatlanul gyenge")},
        {TextLanguage::Romanian, QStringLiteral("Inacceptabil de slabă")},
        {TextLanguage::Russian, QStringLiteral("Неприемлемо слабая")},
        {TextLanguage::Turkish, QStringLiteral("Kabul edilemez derecede zayıf")},
        {TextLanguage::Ukrainian, QStringLiteral("Неприйнятно слабка")},
        {TextLanguage::Chinese, QStringLiteral("弱到无法接受")},
    };
}

// Level 1, for less than 30 bits. Quotients under 1 are raised to it as well: "abc" has a pool of
// 26 and three characters, about 14.1 bits, and 14.1 / 15 is cut to 0 before the raise.
QMap<int, QString> strength1Texts()
{
    return {
        {TextLanguage::German, QStringLiteral("Sehr schwach")},
        {TextLanguage::English, QStringLiteral("Very weak")},
        {TextLanguage::Spanish, QStringLiteral("Muy débil")},
        {TextLanguage::French, QStringLiteral("Très faible")},
        {TextLanguage::Hungarian, QStringLiteral("Nagyon gyenge")},
        {TextLanguage::Romanian, QStringLiteral("Foarte slabă")},
        {TextLanguage::Russian, QStringLiteral("Очень слабая")},
        {TextLanguage::Turkish, QStringLiteral("Çok zayıf")},
        {TextLanguage::Ukrainian, QStringLiteral("Дуже слабка")},
        {TextLanguage::Chinese, QStringLiteral("非常弱")},
    };
}

// Level 2, from 30 bits to just under 45. Eight lower-case letters without equal neighbours give 8
// * 4.70, about 37.6 bits; divided by 15 that is 2.5, which is cut to 2.
QMap<int, QString> strength2Texts()
{
    return {
        {TextLanguage::German, QStringLiteral("Schwach")},
        {TextLanguage::English, QStringLiteral("Weak")},
        {TextLanguage::Spanish, QStringLiteral("Débil")},
        {TextLanguage::French, QStringLiteral("Faible")},
        {TextLanguage::Hungarian, QStringLiteral("Gyenge")},
        {TextLanguage::Romanian, QStringLiteral("Slabă")},
        {TextLanguage::Russian, QStringLiteral("Слабая")},
        {TextLanguage::Turkish, QStringLiteral("Zayıf")},
        {TextLanguage::Ukrainian, QStringLiteral("Слабка")},
        {TextLanguage::Chinese, QStringLiteral("弱")},
    };
}

// Level 3, from 45 bits to just under 60. The wording differs from the fixed name:
// PasswordStrength::name gives "Reasonable", while the English text here is "Moderate". Code that
// compares or stores levels needs the value, because these texts change with the language.
QMap<int, QString> strength3Texts()
{
    return {
        {TextLanguage::German, QStringLiteral("Mittel")},
        {TextLanguage::English, QStringLiteral("Moderate")},
        {TextLanguage::Spanish, QStringLiteral("Media")},
        {TextLanguage::French, QStringLiteral("Moyenne")},
        {TextLanguage::Hungarian, QStringLiteral("Közepes")},
        {TextLanguage::Romanian, QStringLiteral("Medie")},
        {TextLanguage::Russian, QStringLiteral("Средняя")},
        {TextLanguage::Turkish, QStringLiteral("Orta")},
        {TextLanguage::Ukrainian, QStringLiteral("Середня")},
        {TextLanguage::Chinese, QStringLiteral("中等")},
    };
}

// Level 4, from 60 bits to just under 75. Ten characters drawn from all four classes, without
// equal neighbours, have a pool of 94 and so about 65.5 bits; the quotient 4.37 is cut to 4.
QMap<int, QString> strength4Texts()
{
    return {
        {TextLanguage::German, QStringLiteral("Stark")},
        {TextLanguage::English, QStringLiteral("Strong")},
        {TextLanguage::Spanish, QStringLiteral("Fuerte")},
        {TextLanguage::French, QStringLiteral("Forte")},
        {TextLanguage::Hungarian, QStringLiteral("Erős")},
        {TextLanguage::Romanian, QStringLiteral("Puternică")},
        {TextLanguage::Russian, QStringLiteral("Сильная")},
        {TextLanguage::Turkish, QStringLiteral("Güçlü")},
        {TextLanguage::Ukrainian, QStringLiteral("Сильна")},
        {TextLanguage::Chinese, QStringLiteral("强")},
    };
}

// Level 5, from 75 bits on and open at the top. Twelve characters from all four classes, without
// equal neighbours, reach about 78.7 bits and a quotient of 5.24. Thirty of them would give 13,
// which PasswordStrength::rate caps at 5, so no further table is needed.
QMap<int, QString> strength5Texts()
{
    return {
        {TextLanguage::German, QStringLiteral("Sehr stark")},
        {TextLanguage::English, QStringLiteral("Very strong")},
        {TextLanguage::Spanish, QStringLiteral("Muy fuerte")},
        {TextLanguage::French, QStringLiteral("Très forte")},
        {TextLanguage::Hungarian, QStringLiteral("Nagyon erős")},
        {TextLanguage::Romanian, QStringLiteral("Foarte puternică")},
        {TextLanguage::Russian, QStringLiteral("Очень сильная")},
        {TextLanguage::Turkish, QStringLiteral("Çok güçlü")},
        {TextLanguage::Ukrainian, QStringLiteral("Дуже сильна")},
        {TextLanguage::Chinese, QStringLiteral("非常强")},
    };
}

} // namespace

// %1 stands for the lower bound and %2 for the upper one in each language. Qt finds the places by
// number, so a translation may name them in the other order as long as both appear. A digit must
// not follow a place directly, because Qt reads up to two digits: "%12" would be place 12.
QMap<int, QString> ValidatorTexts::lengthHint()
{
    return {
        {TextLanguage::German, QStringLiteral("Das Feld muss zwischen %1 und %2 Zeichen lang sein")},
        {TextLanguage::English, QStringLiteral("Field must be between %1 and %2 characters long")},
        {TextLanguage::Spanish, QStringLiteral("El campo debe tener entre %1 y %2 caracteres")},
        {TextLanguage::French, QStringLiteral("Le champ doit contenir entre %1 et %2 caractères")},
        {TextLanguage::Hungarian, QStringLiteral("A mező hossza %1 és %2 karakter között kell legyen")},
        {TextLanguage::Romanian, QStringLiteral("Câmpul trebuie să aibă între %1 și %2 de caractere")},
        {TextLanguage::Russian, QStringLiteral("Поле должно иметь длину от %1 до %2 символов")},
        {TextLanguage::Turkish, QStringLiteral("Alanın uzunluğu %1 ile %2 karakter arasında olmalıdır")},
        {TextLanguage::Ukrainian, QStringLiteral("Поле має мати довжину від %1 до %2 символів")},
        {TextLanguage::Chinese, QStringLiteral("字段长度必须介于 %1 到 %2 个字符之间")},
    };
}

// Has one place, %1, for the minimum length. Passing arg a second value would leave that value
// without a place, and Qt then prints a warning about a missing argument. The Chinese text has no
// blank around the number, which works because the next character is not a digit.
QMap<int, QString> ValidatorTexts::tooShort()
{
    return {
        {TextLanguage::German, QStringLiteral("Muss mindestens %1 Zeichen enthalten")},
        {TextLanguage::English, QStringLiteral("Must be at least %1 characters")},
        {TextLanguage::Spanish, QStringLiteral("Debe tener al menos %1 caracteres")},
        {TextLanguage::French, QStringLiteral("Doit contenir au moins %1 caractères")},
        {TextLanguage::Hungarian, QStringLiteral("Legalább %1 karakterből kell állnia")},
        {TextLanguage::Romanian, QStringLiteral("Trebuie să aibă cel puțin %1 caractere")},
        {TextLanguage::Russian, QStringLiteral("Должно быть не менее %1 символов")},
        {TextLanguage::Turkish, QStringLiteral("En az %1 karakter olmalıdır")},
        {TextLanguage::Ukrainian, QStringLiteral("Має бути не менше %1 символів")},
        {TextLanguage::Chinese, QStringLiteral("必须至少包含%1个字符")},
    };
}

// Counterpart of tooShort with %1 for the maximum length. The number is left open because the
// validators pass different bounds to their base class, for example 5 for a port number and 128
// for a password, and one table serves them all.
QMap<int, QString> ValidatorTexts::tooLong()
{
    return {
        {TextLanguage::German, QStringLiteral("Darf höchstens %1 Zeichen lang sein")},
        {TextLanguage::English, QStringLiteral("Must be max %1 characters long")},
        {TextLanguage::Spanish, QStringLiteral("Debe tener como máximo %1 caracteres")},
        {TextLanguage::French, QStringLiteral("Doit contenir au maximum %1 caractères")},
        {TextLanguage::Hungarian, QStringLiteral("Legfeljebb %1 karakter hosszú lehet")},
        {TextLanguage::Romanian, QStringLiteral("Trebuie să aibă maximum %1 caractere")},
        {TextLanguage::Russian, QStringLiteral("Должно быть не более %1 символов")},
        {TextLanguage::Turkish, QStringLiteral("En fazla %1 karakter uzunluğunda olmalıdır")},
        {TextLanguage::Ukrainian, QStringLiteral("Має бути максимум %1 символів")},
        {TextLanguage::Chinese, QStringLiteral("最多包含%1个字符")},
    };
}

// UserNameInputValidator::description fills in both bounds, so the English text reads "1 to 128
// characters long". That the name must be unique is only stated here; validate looks at length and
// characters. Hungarian and Turkish write the range as %1 and %2 with a dash between them, so both
// places are still present in those texts.
QMap<int, QString> ValidatorTexts::userNameHint()
{
    return {
        {TextLanguage::German,
            QStringLiteral("Der Benutzername muss eindeutig sein, %1 bis %2 Zeichen lang und darf nur "
                           "druckbare ASCII-Zeichen enthalten")},
        {TextLanguage::English,
            QStringLiteral("The username must be unique, %1 to %2 characters long, and contain only "
                           "printable ASCII characters")},
        {TextLanguage::Spanish,
            QStringLiteral("El nombre de usuario debe ser único, tener entre %1 y %2 caracteres y contener "
                           "solo caracteres ASCII imprimibles")},
        {TextLanguage::French,
            QStringLiteral("Le nom d’utilisateur doit être unique, comporter entre %1 et %2 caractères et ne "
                           "contenir que des caractères ASCII imprimables")},
        {TextLanguage::Hungarian,
            QStringLiteral("A felhasználónévnek egyedinek kell lennie, %1–%2 karakter hosszúságú, és csak "
                           "nyomtatható ASCII karaktereket tartalmazhat")},
        {TextLanguage::Romanian,
            QStringLiteral("Numele de utilizator trebuie să fie unic, să aibă între %1 și %2 de caractere și "
                           "să conțină doar caractere ASCII imprimabile")},
        {TextLanguage::Russian,
            QStringLiteral("Имя пользователя должно быть уникальным, длиной от %1 до %2 символов и содержать "
                           "только печатные символы ASCII")},
        {TextLanguage::Turkish,
            QStringLiteral("Kullanıcı adı benzersiz olmalı, %1–%2 karakter uzunluğunda olmalı ve yalnızca "
                           "yazdırılabilir ASCII karakterleri içermelidir")},
        {TextLanguage::Ukrainian,
            QStringLiteral("Ім’я користувача має бути унікальним, довжиною від %1 до %2 символів і містити "
                           "лише друковані ASCII-символи")},
        {TextLanguage::Chinese,
            QStringLiteral("用户名必须唯一，长度为 %1 到 %2 个字符，并且只能包含可打印的 ASCII 字符")},
    };
}

// Reported when a user name holds a code unit outside 33 to 126. The space (32) is among those,
// although ASCII counts it as printable, and so are accented letters: "josé" is refused because é
// is 233. The result still carries "jos".
QMap<int, QString> ValidatorTexts::userNameCharacters()
{
    return {
        {TextLanguage::German, QStringLiteral("Verwenden Sie nur druckbare ASCII-Zeichen")},
        {TextLanguage::English, QStringLiteral("Use ASCII printable characters only")},
        {TextLanguage::Spanish, QStringLiteral("Use solo caracteres ASCII imprimibles")},
        {TextLanguage::French, QStringLiteral("Utilisez uniquement des caractères ASCII imprimables")},
        {TextLanguage::Hungarian, QStringLiteral("Csak nyomtatható ASCII karaktereket használjon")},
        {TextLanguage::Romanian, QStringLiteral("Folosiți doar caractere ASCII imprimabile")},
        {TextLanguage::Russian, QStringLiteral("Используйте только печатные ASCII-символы")},
        {TextLanguage::Turkish, QStringLiteral("Yalnızca yazdırılabilir ASCII karakterleri kullanın")},
        {TextLanguage::Ukrainian, QStringLiteral("Використовуйте лише друковані ASCII-символи")},
        {TextLanguage::Chinese, QStringLiteral("仅使用可打印的 ASCII 字符")},
    };
}

// PasswordInputValidator::description fills in the bounds and shows this text whether the strength
// check is on or off. The mix of characters is advice that validate does not enforce. It shows
// only in the rating, where each class in use enlarges the pool: 26 with lower-case letters alone,
// 94 with all four classes.
QMap<int, QString> ValidatorTexts::passwordHint()
{
    return {
        {TextLanguage::German,
            QStringLiteral("Das Passwort muss zwischen %1 und %2 Zeichen lang sein. Es sollte eine "
                           "Kombination aus Groß- und Kleinbuchstaben, Zahlen und Sonderzeichen enthalten.")},
        {TextLanguage::English,
            QStringLiteral("Password must be between %1 and %2 characters long. It should contain a mix of "
                           "upper and lower case Latin letters, numbers, and special characters.")},
        {TextLanguage::Spanish,
            QStringLiteral("La contraseña debe tener entre %1 y %2 caracteres. Debe contener una combinación "
                           "de letras latinas mayúsculas y minúsculas, números y caracteres especiales.")},
        {TextLanguage::French,
            QStringLiteral(
                "Le mot de passe doit contenir entre %1 et %2 caractères. Il doit inclure une combinaison de "
                "lettres latines majuscules et minuscules, de chiffres et de caractères spéciaux.")},
        {TextLanguage::Hungarian,
            QStringLiteral("A jelszó hossza %1 és %2 karakter között kell legyen. Tartalmaznia kell nagy- és "
                           "kisbetűs latin betűket, számokat és speciális karaktereket.")},
        {TextLanguage::Romanian,
            QStringLiteral("Parola trebuie să aibă între %1 și %2 de caractere. Trebuie să conțină o "
                           "combinație de litere latine mari și mici, cifre și caractere speciale.")},
        {TextLanguage::Russian,
            QStringLiteral("Пароль должен быть от %1 до %2 символов. Он должен содержать комбинацию "
                           "латинских букв верхнего и нижнего регистра, цифр и специальных символов.")},
        {TextLanguage::Turkish,
            QStringLiteral("Parola %1 ile %2 karakter uzunluğunda olmalıdır. Büyük ve küçük Latin harfleri, "
                           "sayılar ve özel karakterlerin karışımını içermelidir.")},
        {TextLanguage::Ukrainian,
            QStringLiteral("Пароль має містити від %1 до %2 символів. Він повинен містити комбінацію "
                           "латинських літер верхнього та нижнього регістру, цифр та спеціальних символів.")},
        {TextLanguage::Chinese,
            QStringLiteral("密码长度必须为 %1 到 %2 个字符。应包含大小写拉丁字母、数字和特殊字符的组合。")},
    };
}

// Used only with the strength check on, and only once the length has passed. A single code unit
// outside 33 to 126 is enough, such as a space (32) or "é" (233). This text then takes the place
// of the strength line in the result.
QMap<int, QString> ValidatorTexts::passwordCharacters()
{
    return {
        {TextLanguage::German,
            QStringLiteral("Verwenden Sie lateinische Buchstaben, Zahlen und Sonderzeichen")},
        {TextLanguage::English, QStringLiteral("Use Latin letters, numbers, and special characters")},
        {TextLanguage::Spanish, QStringLiteral("Utilice letras latinas, números y caracteres especiales")},
        {TextLanguage::French,
            QStringLiteral("Utilisez des lettres latines, des chiffres et des caractères spéciaux")},
        {TextLanguage::Hungarian,
            QStringLiteral("Használjon latin betűket, számokat és speciális karaktereket")},
        {TextLanguage::Romanian, QStringLiteral("Folosiți litere latine, cifre și caractere speciale")},
        {TextLanguage::Russian, QStringLiteral("Используйте латинские буквы, цифры и специальные символы")},
        {TextLanguage::Turkish, QStringLiteral("Latin harfler, rakamlar ve özel karakterler kullanın")},
        {TextLanguage::Ukrainian,
            QStringLiteral("Використовуйте латинські літери, цифри та спеціальні символи")},
        {TextLanguage::Chinese, QStringLiteral("使用拉丁字母、数字和特殊字符")},
    };
}

// PasswordInputValidator::validate puts ": " and the level's display name after this word, as in
// "Strength: Weak", so the entries carry no colon of their own. In languages with grammatical
// gender the level names agree with this noun: Russian uses feminine adjectives because the label
// is feminine. Changing a label to a noun of another gender means changing that language's entry
// in the six level tables too.
QMap<int, QString> ValidatorTexts::strengthLabel()
{
    return {
        {TextLanguage::German, QStringLiteral("Stärke")},
        {TextLanguage::English, QStringLiteral("Strength")},
        {TextLanguage::Spanish, QStringLiteral("Robustez")},
        {TextLanguage::French, QStringLiteral("Solidité")},
        {TextLanguage::Hungarian, QStringLiteral("Erősség")},
        {TextLanguage::Romanian, QStringLiteral("Tăria")},
        {TextLanguage::Russian, QStringLiteral("Надежность")},
        {TextLanguage::Turkish, QStringLiteral("Güç")},
        {TextLanguage::Ukrainian, QStringLiteral("Надійність")},
        {TextLanguage::Chinese, QStringLiteral("强度")},
    };
}

// Reported for a normalised host name that starts with a dot, such as ".example". The check comes
// after the character loop, so an error from the loop wins: "..a" is reported as consecutive dots,
// not as a leading one.
QMap<int, QString> ValidatorTexts::hostNameLeadingDot()
{
    return {
        {TextLanguage::German, QStringLiteral("Punkte am Anfang des Hostnamens sind nicht erlaubt")},
        {TextLanguage::English, QStringLiteral("Dots at the beginning of the host name are not allowed")},
        {TextLanguage::Spanish, QStringLiteral("No se permiten puntos al principio del nombre de host")},
        {TextLanguage::French, QStringLiteral("Les points au début du nom d’hôte ne sont pas autorisés")},
        {TextLanguage::Hungarian, QStringLiteral("Pontok nem állhatnak a gazdanév elején")},
        {TextLanguage::Romanian, QStringLiteral("Punctele la începutul numelui gazdei nu sunt permise")},
        {TextLanguage::Russian, QStringLiteral("Точки в начале имени хоста не допускаются")},
        {TextLanguage::Turkish, QStringLiteral("Ana bilgisayar adının başında nokta kullanılamaz")},
        {TextLanguage::Ukrainian, QStringLiteral("Крапки на початку імені хоста не дозволені")},
        {TextLanguage::Chinese, QStringLiteral("主机名开头不允许使用点")},
    };
}

// Reported for a normalised host name that ends with a dot. This also covers the fully qualified
// form "example.com.", whose final dot stands for the DNS root. It is the last check made, so it
// shows only when nothing else was found.
QMap<int, QString> ValidatorTexts::hostNameTrailingDot()
{
    return {
        {TextLanguage::German, QStringLiteral("Punkte am Ende des Hostnamens sind nicht erlaubt")},
        {TextLanguage::English, QStringLiteral("Dots at the end of the host name are not allowed")},
        {TextLanguage::Spanish, QStringLiteral("No se permiten puntos al final del nombre de host")},
        {TextLanguage::French, QStringLiteral("Les points à la fin du nom d’hôte ne sont pas autorisés")},
        {TextLanguage::Hungarian, QStringLiteral("Pontok nem állhatnak a gazdanév végén")},
        {TextLanguage::Romanian, QStringLiteral("Punctele la sfârșitul numelui gazdei nu sunt permise")},
        {TextLanguage::Russian, QStringLiteral("Точки в конце имени хоста не допускаются")},
        {TextLanguage::Turkish, QStringLiteral("Ana bilgisayar adının sonunda nokta kullanılamaz")},
        {TextLanguage::Ukrainian, QStringLiteral("Крапки в кінці імені хоста не дозволені")},
        {TextLanguage::Chinese, QStringLiteral("主机名末尾不允许使用点")},
    };
}

// Reported when a dot directly follows another dot, as in "a..b". The second dot is dropped, so
// the result's text is "a.b", but the input still counts as invalid. Being found inside the loop,
// this error comes ahead of the checks for a leading or trailing dot.
QMap<int, QString> ValidatorTexts::hostNameConsecutiveDots()
{
    return {
        {TextLanguage::German,
            QStringLiteral("Mehrere aufeinanderfolgende Punkte sind im Hostnamen nicht erlaubt")},
        {TextLanguage::English, QStringLiteral("Multiple consecutive dots are not allowed in the host name")},
        {TextLanguage::Spanish,
            QStringLiteral("No se permiten varios puntos consecutivos en el nombre de host")},
        {TextLanguage::French,
            QStringLiteral("Les points consécutifs multiples ne sont pas autorisés dans le nom d’hôte")},
        {TextLanguage::Hungarian, QStringLiteral("Több egymást követő pont nem engedélyezett a gazdanévben")},
        {TextLanguage::Romanian,
            QStringLiteral("Nu sunt permise mai multe puncte consecutive în numele gazdei")},
        {TextLanguage::Russian,
            QStringLiteral("Несколько последовательных точек не допускаются в имени хоста")},
        {TextLanguage::Turkish,
            QStringLiteral("Ana bilgisayar adında ardışık birden fazla nokta kullanılamaz")},
        {TextLanguage::Ukrainian, QStringLiteral("Кілька послідовних крапок не дозволені в імені хоста")},
        {TextLanguage::Chinese, QStringLiteral("主机名中不允许出现多个连续的点")},
    };
}

// Reported from two branches of the host name check: for ASCII characters such as "_", "/" or the
// space, and for characters beyond ASCII that are neither letters nor decimal digits. The check
// also accepts ":", which the texts do not list, so an address literal such as "::1" does not lead
// to this message.
QMap<int, QString> ValidatorTexts::hostNameCharacters()
{
    return {
        {TextLanguage::German,
            QStringLiteral("Verwenden Sie im Hostnamen nur Buchstaben, Zahlen, Bindestriche und Punkte")},
        {TextLanguage::English,
            QStringLiteral("Use only letters, numbers, dashes and dots in the host name")},
        {TextLanguage::Spanish,
            QStringLiteral("Use solo letras, números, guiones y puntos en el nombre de host")},
        {TextLanguage::French,
            QStringLiteral("Utilisez uniquement des lettres, des chiffres, des tirets et des points dans le "
                           "nom d’hôte")},
        {TextLanguage::Hungarian,
            QStringLiteral("A gazdanévben csak betűk, számok, kötőjelek és pontok használhatók")},
        {TextLanguage::Romanian,
            QStringLiteral("Folosiți doar litere, cifre, cratime și puncte în numele gazdei")},
        {TextLanguage::Russian,
            QStringLiteral("Используйте только буквы, цифры, дефисы и точки в имени хоста")},
        {TextLanguage::Turkish,
            QStringLiteral("Ana bilgisayar adında yalnızca harfler, rakamlar, tireler ve noktalar kullanın")},
        {TextLanguage::Ukrainian,
            QStringLiteral("Використовуйте в імені хоста лише літери, цифри, дефіси та крапки")},
        {TextLanguage::Chinese, QStringLiteral("主机名中只能使用字母、数字、连字符和点")},
    };
}

// Reported for the first character that is not a decimal digit, as in "80a". Digits of other
// scripts do not cause it: they pass the character test, fail in the conversion and lead to
// portNumberRange instead.
QMap<int, QString> ValidatorTexts::portNumberCharacters()
{
    return {
        {TextLanguage::German, QStringLiteral("Verwenden Sie nur Zahlen")},
        {TextLanguage::English, QStringLiteral("Use numbers only")},
        {TextLanguage::Spanish, QStringLiteral("Use solo números")},
        {TextLanguage::French, QStringLiteral("Utilisez uniquement des nombres")},
        {TextLanguage::Hungarian, QStringLiteral("Csak számokat használjon")},
        {TextLanguage::Romanian, QStringLiteral("Folosiți doar numere")},
        {TextLanguage::Russian, QStringLiteral("Используйте только числа")},
        {TextLanguage::Turkish, QStringLiteral("Yalnızca sayılar kullanın")},
        {TextLanguage::Ukrainian, QStringLiteral("Використовуйте лише числа")},
        {TextLanguage::Chinese, QStringLiteral("仅使用数字")},
    };
}

// Reported for values such as "0" or "70000", and only if no character error came first. The
// limits are written into each text instead of being placeholders, so a change to the range in
// PortNumberInputValidator::validate must be repeated in every entry here.
QMap<int, QString> ValidatorTexts::portNumberRange()
{
    return {
        {TextLanguage::German, QStringLiteral("Die Portnummer muss zwischen 1 und 65535 liegen")},
        {TextLanguage::English, QStringLiteral("The port number must be between 1 and 65535")},
        {TextLanguage::Spanish, QStringLiteral("El número de puerto debe estar entre 1 y 65535")},
        {TextLanguage::French, QStringLiteral("Le numéro de port doit être compris entre 1 et 65535")},
        {TextLanguage::Hungarian, QStringLiteral("A portszámnak 1 és 65535 között kell lennie")},
        {TextLanguage::Romanian, QStringLiteral("Numărul portului trebuie să fie între 1 și 65535")},
        {TextLanguage::Russian, QStringLiteral("Номер порта должен быть от 1 до 65535")},
        {TextLanguage::Turkish, QStringLiteral("Port numarası 1 ile 65535 arasında olmalıdır")},
        {TextLanguage::Ukrainian, QStringLiteral("Номер порту має бути від 1 до 65535")},
        {TextLanguage::Chinese, QStringLiteral("端口号必须在 1 到 65535 之间")},
    };
}

// The one message for each way an address can fail, since the pattern match only answers yes or
// no. EmailAddressInputValidator does not run the base class's length check, so an empty text is
// reported with this message as well and not as too short.
QMap<int, QString> ValidatorTexts::emailAddressFormat()
{
    return {
        {TextLanguage::German, QStringLiteral("Ungültiges E-Mail-Format")},
        {TextLanguage::English, QStringLiteral("Invalid email address format")},
        {TextLanguage::Spanish, QStringLiteral("Formato de correo electrónico no válido")},
        {TextLanguage::French, QStringLiteral("Format d’adresse e-mail invalide")},
        {TextLanguage::Hungarian, QStringLiteral("Érvénytelen e-mail cím formátum")},
        {TextLanguage::Romanian, QStringLiteral("Format de adresă de e-mail invalid")},
        {TextLanguage::Russian, QStringLiteral("Неверный формат адреса электронной почты")},
        {TextLanguage::Turkish, QStringLiteral("Geçersiz e-posta adresi formatı")},
        {TextLanguage::Ukrainian, QStringLiteral("Неправильний формат адреси електронної пошти")},
        {TextLanguage::Chinese, QStringLiteral("无效的电子邮件地址格式")},
    };
}

// Maps a level number to its table. The cases repeat the numbers of PasswordStrength::Value, so a
// new or renumbered level has to be changed in both places, along with the bounds tested in
// PasswordStrength.
QMap<int, QString> ValidatorTexts::strengthName(int level)
{
    switch (level) {
    case 0:
        return strength0Texts();
    case 1:
        return strength1Texts();
    case 2:
        return strength2Texts();
    case 3:
        return strength3Texts();
    case 4:
        return strength4Texts();
    case 5:
        return strength5Texts();
    // Other numbers give an empty map, without a log entry. PasswordStrength::localizedName tests
    // the range before calling and falls back to the fixed name, so it does not get here.
    default:
        return {};
    }
}

// Used by the validators and PasswordStrength to turn a table into text, which leaves the choice
// of language to LanguageUtil in one place. The choice is made at the time of the call: an
// InputValidationResult stores the finished string, so a message already handed out keeps its
// language, and a new one needs another validate call. Tables with %1 or %2 must pass through here
// before arg is applied, because arg works on the chosen string and not on the map.
QString ValidatorTexts::localized(const QMap<int, QString> &texts)
{
    return LanguageUtil::localizedText(texts);
}
